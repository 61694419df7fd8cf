#include "device/Ucomlister.h"

#include "device/uUsb.h"
#include "device/usb_device_info.h"

#include <QSerialPortInfo>
#include <algorithm>

int HexValueAfter(const QString &tag, const QString &text)
{
    const qsizetype at = tag.isEmpty() ? -1 : text.indexOf(tag, 0, Qt::CaseSensitive);
    if (at < 0)
        return 0;
    const QString digits = text.mid(at + tag.size(), 4);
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
            if (!device.port.isEmpty())
                ports.append({device.port, device.hardwareId()});
        }
    }
    return ports;
}

void FindPortsByHardwareId(QStringList &list, const QString &prefix, const TComponentUSB *usb)
{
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
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}
