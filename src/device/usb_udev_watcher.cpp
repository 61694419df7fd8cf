#include "device/usb_udev_watcher.h"

#include <QLoggingCategory>
#include <QSocketNotifier>
#include <libudev.h>

Q_LOGGING_CATEGORY(lcUdev, "tk.device.udev")

namespace
{

QString property(udev_device *device, const char *key)
{
    return QString::fromUtf8(udev_device_get_property_value(device, key));
}

QString sysattr(udev_device *device, const char *key)
{
    return QString::fromUtf8(udev_device_get_sysattr_value(device, key));
}

// VID and PID from udev's properties; the kernel's PRODUCT (vid/pid/bcd, short hex) serves
// when udev's rules have not run, and the sysfs attributes when neither is there.
bool readIds(udev_device *device, UsbDeviceInfo &info)
{
    QString vid = property(device, "ID_VENDOR_ID");
    QString pid = property(device, "ID_MODEL_ID");
    if (vid.isEmpty() || pid.isEmpty()) {
        const QStringList product = property(device, "PRODUCT").split(QLatin1Char('/'));
        if (product.size() == 3) {
            vid = product[0].rightJustified(4, QLatin1Char('0'));
            pid = product[1].rightJustified(4, QLatin1Char('0'));
        }
    }
    if (vid.isEmpty() || pid.isEmpty()) {
        vid = sysattr(device, "idVendor");
        pid = sysattr(device, "idProduct");
    }
    return parseUsbId(vid, &info.vid) && parseUsbId(pid, &info.pid);
}

QString instanceOf(udev_device *device)
{
    QString serial = property(device, "ID_SERIAL_SHORT");
    if (serial.isEmpty())
        serial = sysattr(device, "serial");
    return serial.isEmpty() ? QString::fromUtf8(udev_device_get_sysname(device)) : serial;
}

// A CDC ACM communication interface (class 02, subclass 02) brings a tty with it.
bool hasSerialInterface(udev_device *device)
{
    return property(device, "ID_USB_INTERFACES").contains(QLatin1String(":0202"));
}

bool isUsbDevice(udev_device *device)
{
    return qstrcmp(udev_device_get_subsystem(device), "usb") == 0 &&
           qstrcmp(udev_device_get_devtype(device), "usb_device") == 0;
}

} // namespace

UdevUsbWatcher::UdevUsbWatcher(const QStringList &presentPorts, QObject *parent) : QObject(parent)
{
    if (!startMonitor()) {
        qCInfo(lcUdev) << "no udev monitor: USB devices will not be noticed";
        return;
    }
    rememberPresentPorts(presentPorts);
}

UdevUsbWatcher::~UdevUsbWatcher()
{
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    if (m_udev)
        udev_unref(m_udev);
}

bool UdevUsbWatcher::startMonitor()
{
    m_udev = udev_new();
    if (!m_udev)
        return false;
    udev_monitor *monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!monitor)
        return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        udev_monitor_unref(monitor);
        return false;
    }
    m_monitor = monitor;
    m_notifier = new QSocketNotifier(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UdevUsbWatcher::receive);
    return true;
}

void UdevUsbWatcher::rememberPresentPorts(const QStringList &portNames)
{
    // Looked up by name: a second scan of every tty would cost as much as the first.
    for (const QString &name : portNames) {
        udev_device *tty =
            udev_device_new_from_subsystem_sysname(m_udev, "tty", name.toUtf8().constData());
        if (!tty)
            continue;
        if (Record *record = recordForTty(tty)) {
            record->announced = true;
            if (record->info.port.isEmpty())
                record->info.port = QString::fromUtf8(udev_device_get_sysname(tty));
        }
        udev_device_unref(tty);
    }
}

void UdevUsbWatcher::receive()
{
    // Drain everything queued: one notifier activation may stand for several events.
    while (udev_device *device = udev_monitor_receive_device(m_monitor)) {
        const QByteArray action = udev_device_get_action(device);
        const bool tty = qstrcmp(udev_device_get_subsystem(device), "tty") == 0;
        if (action == "add")
            tty ? ttyAdded(device) : usbDeviceAdded(device);
        else if (action == "remove" && !tty)
            usbDeviceRemoved(device); // its record still holds the port of its tty
        udev_device_unref(device);
    }
}

void UdevUsbWatcher::usbDeviceAdded(udev_device *device)
{
    if (!isUsbDevice(device))
        return;
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(device));
    if (m_devices.value(syspath).announced)
        return;
    Record record;
    if (!readIds(device, record.info))
        return;
    record.info.instance = instanceOf(device);
    // A serial device is reported when its tty arrives, so the handler finds the port.
    record.announced = !hasSerialInterface(device);
    m_devices.insert(syspath, record);
    if (record.announced)
        Q_EMIT arrived(record.info);
}

void UdevUsbWatcher::usbDeviceRemoved(udev_device *device)
{
    if (!isUsbDevice(device))
        return;
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(device));
    Record record = m_devices.take(syspath);
    if (record.info.vid == 0 && record.info.pid == 0) {
        // Present before we started and without a tty: all we know is in the event.
        if (!readIds(device, record.info))
            return;
        record.info.instance = instanceOf(device);
    }
    Q_EMIT removed(record.info);
}

void UdevUsbWatcher::ttyAdded(udev_device *tty)
{
    Record *record = recordForTty(tty);
    if (!record || record->announced)
        return;
    record->info.port = QString::fromUtf8(udev_device_get_sysname(tty));
    record->announced = true;
    // A copy: a handler that runs an event loop may change m_devices meanwhile.
    const UsbDeviceInfo info = record->info;
    Q_EMIT arrived(info);
}

UdevUsbWatcher::Record *UdevUsbWatcher::recordForTty(udev_device *tty)
{
    udev_device *usbDevice =
        udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device");
    if (!usbDevice)
        return nullptr;
    const QString syspath = QString::fromUtf8(udev_device_get_syspath(usbDevice));
    auto it = m_devices.find(syspath);
    if (it == m_devices.end()) {
        Record record;
        if (!readIds(usbDevice, record.info))
            return nullptr;
        record.info.instance = instanceOf(usbDevice);
        it = m_devices.insert(syspath, record);
    }
    return &it.value();
}
