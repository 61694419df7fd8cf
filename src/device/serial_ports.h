// The system's serial ports and USB devices, as one scan finds them: the serial ports with
// their USB ids (QSerialPortInfo, which never lists pseudo-terminals) and the USB devices of
// a vendor that have no serial port (udev's enumeration). The simulated bus's devices join
// them in the hotplug notifier (usb_hotplug.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// A present serial port with its USB ids, when it belongs to a USB device.
struct PresentSerialPort {
    QString name;
    QString hardwareId;     // USB\VID_1F26&PID_8003, or empty
    bool simulated = false; // a device on the simulated bus
};
// The ports the system lists (one scan of the system's devices).
QList<PresentSerialPort> systemSerialPorts();
// The names of these ports, sorted without regard to case.
QStringList sortedPortNames(const QList<PresentSerialPort> &ports);
// The names of the ports whose hardware id begins with prefix (case-sensitive), in their order.
QStringList portsByHardwareId(const QList<PresentSerialPort> &ports, const QString &prefix);

// The device paths of the USB devices with this vendor id that have no serial port (boot
// loaders), as udev enumerates them now.
QStringList systemDevicesWithoutPort(std::uint16_t vid);

// The entries of current that previous does not hold (compared without regard to case), in
// the order of current.
QStringList newEntries(const QStringList &current, const QStringList &previous);
