#include "device/serial_ports.h"

#include "device/usb_device_info.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <libudev.h>
#include <memory>

// Devices that were plugged in before the program started raise no arrival: udev lists them.
QStringList systemDevicesWithoutPort(std::uint16_t vid)
{
    QStringList paths;
    std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context)
        return paths;
    std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> enumeration(
        udev_enumerate_new(context.get()), udev_enumerate_unref);
    if (!enumeration)
        return paths;
    udev_enumerate_add_match_subsystem(enumeration.get(), "usb");
    udev_enumerate_add_match_property(enumeration.get(), "DEVTYPE", "usb_device");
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
        if (!parseUsbId(QString::fromUtf8(udev_device_get_sysattr_value(device.get(), "idProduct")),
                        &info.pid))
            continue;
        info.instance = QString::fromUtf8(udev_device_get_sysname(device.get()));
        paths.append(info.devicePath());
    }
    return paths;
}

QList<PresentSerialPort> systemSerialPorts()
{
    QList<PresentSerialPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        PresentSerialPort port{info.portName(), {}};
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

QStringList portsByHardwareId(const QList<PresentSerialPort> &ports, const QString &prefix)
{
    QStringList names;
    for (const PresentSerialPort &port : ports) {
        if (port.hardwareId.startsWith(prefix, Qt::CaseSensitive))
            names.append(port.name);
    }
    return names;
}

QStringList newEntries(const QStringList &current, const QStringList &previous)
{
    QStringList fresh;
    for (const QString &entry : current) {
        if (!previous.contains(entry, Qt::CaseInsensitive))
            fresh.append(entry);
    }
    return fresh;
}

QStringList sortedPortNames(const QList<PresentSerialPort> &ports)
{
    QStringList names;
    for (const PresentSerialPort &port : ports)
        names.append(port.name);
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}
