/*
 * Lists serial ports and port-less USB devices for port discovery. Each list merges the system's
 * view (QSerialPortInfo or a udev scan) with the simulated devices of usb, when usb is given.
 * Hardware ids and device paths are built through UsbDeviceInfo, so both sources produce the same
 * text. NewEntries compares two such snapshots to find arrivals, and sortedPortNames orders names
 * for display.
 */
#include "device/Ucomlister.h"

#include "device/uUsb.h"
#include "device/usb_device_info.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <libudev.h>
#include <memory>

namespace
{

// Devices that were plugged in before the program started raise no arrival: udev lists them.
QStringList udevDevicesWithoutPort(std::uint16_t vid)
{
    QStringList paths;
    // The unique_ptr deleters release the udev objects on every early return.
    std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context)
        return paths;
    std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> enumeration(
        udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!enumeration)
        return paths;
    udev_enumerate_add_match_subsystem(enumeration.get(), "usb");
    udev_enumerate_add_match_property(enumeration.get(), "DEVTYPE", "usb_device");
    // udev's idVendor holds four lowercase hex digits, so 0x3eb becomes "03eb" and 0x1f26 becomes
    // "1f26".
    udev_enumerate_add_match_sysattr(
        enumeration.get(), "idVendor",
        QString::number(vid, 16).rightJustified(4, QLatin1Char('0')).toLatin1().constData());
    udev_enumerate_scan_devices(enumeration.get());
    udev_list_entry *entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration.get()))
    {
        std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
            udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(entry)),
            udev_device_unref);
        if (!device)
            continue;
        UsbDeviceInfo info;
        info.vid = vid;
        // A device whose idProduct parseUsbId rejects is skipped rather than listed with a wrong
        // id.
        if (!parseUsbId(QString::fromUtf8(udev_device_get_sysattr_value(device.get(), "idProduct")),
                        &info.pid))
            continue;
        // udev's sysname becomes the instance part of the device path.
        info.instance = QString::fromUtf8(udev_device_get_sysname(device.get()));
        paths.append(info.devicePath());
    }
    return paths;
}

} // namespace

int HexValueAfter(const QString &tag, const QString &text)
{
    // An empty tag yields 0 instead of matching at position 0.
    const qsizetype at = tag.isEmpty() ? -1 : text.indexOf(tag, 0, Qt::CaseSensitive);
    if (at < 0)
        return 0;
    // mid clips at the end of text, so fewer than four characters may remain. With tag "VID_" in
    // "USB\VID_1F26&PID_8003", digits is "1F26", which gives 7974.
    const QString digits = text.mid(at + tag.size(), 4);
    // Every character must be a hex digit: "VID_12&P" gives "12&P" and returns 0 because of the
    // '&'.
    const bool hex =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isAsciiHexDigit);
    return hex ? digits.toInt(nullptr, 16) : 0;
}

QString GetComPortName(const TComponentUSB *usb, const QString &devicePath)
{
    return usb ? usb->comPortName(devicePath) : QString();
}

QList<PresentSerialPort> systemSerialPorts()
{
    QList<PresentSerialPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PresentSerialPort port{info.portName(), {}};
        // A port without both ids keeps an empty hardwareId, which only an empty prefix matches in
        // FindPortsByHardwareId.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            port.hardwareId = UsbDeviceInfo{
                info.vendorIdentifier(),
                info.productIdentifier(),
                {},
                {}}.hardwareId();
        ports.append(port);
    }
    return ports;
}

QList<PresentSerialPort> presentSerialPorts(const TComponentUSB *usb)
{
    QList<PresentSerialPort> ports = systemSerialPorts();
    if (usb) {
        for (const UsbDeviceInfo &device : usb->simulatedDevices()) {
            // Simulated devices without a port are reported by presentDevicesWithoutPort instead.
            if (!device.port.isEmpty())
                ports.append({device.port, device.hardwareId(), true});
        }
    }
    return ports;
}

QStringList presentDevicesWithoutPort(std::uint16_t vid, const TComponentUSB *usb)
{
    QStringList paths = udevDevicesWithoutPort(vid);
    if (usb) {
        for (const UsbDeviceInfo &device : usb->simulatedDevices()) {
            if (device.vid == vid && device.port.isEmpty())
                paths.append(device.devicePath());
        }
    }
    return paths;
}

void FindPortsByHardwareId(QStringList &list, const QString &prefix, const TComponentUSB *usb)
{
    // The list is emptied even when no port matches.
    list.clear();
    for (const PresentSerialPort &port : presentSerialPorts(usb)) {
        if (port.hardwareId.startsWith(prefix, Qt::CaseSensitive))
            list.append(port.name);
    }
}

void NewEntries(const QStringList &current, const QStringList &previous, QStringList &result)
{
    QStringList fresh;
    for (const QString &entry : current) {
        // Names are compared without regard to case, so "COM3" in previous hides "com3" in
        // current.
        if (!previous.contains(entry, Qt::CaseInsensitive))
            fresh.append(entry);
    }
    result = fresh;
}

QStringList systemPortList(const TComponentUSB *usb)
{
    return sortedPortNames(presentSerialPorts(usb));
}

QStringList sortedPortNames(const QList<PresentSerialPort> &ports)
{
    QStringList names;
    for (const PresentSerialPort &port : ports)
        names.append(port.name);
    // stable_sort keeps enumeration order among names that differ only in case.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}
