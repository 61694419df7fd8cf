// Port discovery lookups: the hexadecimal ids in a device path, the serial port of a USB
// device, the present serial ports by hardware id, and the system port list. The present
// ports are those QSerialPortInfo lists (it never lists pseudo-terminals) plus the ports
// announced on the simulated bus; usb may be nullptr, and then only the former count.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

class TComponentUSB;

// The value of the (up to) four characters after the first occurrence of tag in text,
// compared case-sensitively, read as hexadecimal; 0 when the tag is missing or they are no
// hexadecimal number.
int HexValueAfter(const QString &tag, const QString &text);

// The serial port name of the device with this path as the notifier last reported it; empty
// when it had none or is unknown.
QString GetComPortName(const TComponentUSB *usb, const QString &devicePath);

// A present serial port with its USB ids, when it belongs to a USB device.
struct PresentSerialPort {
    QString name;
    QString hardwareId;     // USB\VID_1F26&PID_8003, or empty
    bool simulated = false; // a device on the simulated bus
};
QList<PresentSerialPort> presentSerialPorts(const TComponentUSB *usb);
// Only the ports the system lists (one scan of the system's devices), without the simulated
// bus.
QList<PresentSerialPort> systemSerialPorts();
// The names of these ports, sorted without regard to case.
QStringList sortedPortNames(const QList<PresentSerialPort> &ports);

// Replaces list with the names of the present ports whose hardware id begins with prefix
// (case-sensitive), in enumeration order.
void FindPortsByHardwareId(QStringList &list, const QString &prefix, const TComponentUSB *usb);

// The USB devices present now with this vendor id that have no serial port (boot loaders):
// udev's enumeration plus the simulated bus; their device paths, in that order.
QStringList presentDevicesWithoutPort(std::uint16_t vid, const TComponentUSB *usb);

// The entries of current that previous does not hold (compared without regard to case), in
// the order of current.
void NewEntries(const QStringList &current, const QStringList &previous, QStringList &result);

// The names of all present serial ports, sorted without regard to case.
QStringList systemPortList(const TComponentUSB *usb);
