#include "device/usb_port_facts.h"

#include <QFileInfo>
#include <libudev.h>
#include <memory>

namespace
{

using UdevPtr = std::unique_ptr<udev, decltype(&udev_unref)>;
using UdevDevicePtr = std::unique_ptr<udev_device, decltype(&udev_device_unref)>;

QString property(udev_device *device, const char *key)
{
    return QString::fromUtf8(udev_device_get_property_value(device, key));
}

} // namespace

UsbPortFacts usbPortFacts(const QString &portName)
{
    UsbPortFacts facts;
    // A symbolic link (/dev/serial/by-id/...) names the tty it points to.
    const QString name = QFileInfo(QFileInfo(portName).canonicalFilePath()).fileName();
    const QString sysname = name.isEmpty() ? QFileInfo(portName).fileName() : name;
    UdevPtr context(udev_new(), udev_unref);
    if (!context || sysname.isEmpty())
        return facts;
    UdevDevicePtr tty(
        udev_device_new_from_subsystem_sysname(context.get(), "tty", sysname.toUtf8().constData()),
        udev_device_unref);
    if (!tty)
        return facts;
    // The parent is owned by its child.
    udev_device *usb =
        udev_device_get_parent_with_subsystem_devtype(tty.get(), "usb", "usb_device");
    if (!usb)
        return facts;
    facts.serialNumber = property(tty.get(), "ID_SERIAL_SHORT");
    if (facts.serialNumber.isEmpty())
        facts.serialNumber = property(usb, "ID_SERIAL_SHORT");
    facts.portPath = QString::fromUtf8(udev_device_get_sysname(usb));
    return facts;
}
