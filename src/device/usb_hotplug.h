// The USB notifier: turns the system's device arrivals and removals into the two events the
// main window handles, usbArrived and usbRemoved, each with the device path
// \\?\USB#VID_vvvv&PID_pppp#instance#{...} as its Port text. Two back ends feed it: udev (a
// monitor on the usb and tty subsystems) and, when TKMOBIL_SIM_BUS names a path, the
// simulated USB bus listening there. A back end that cannot start reports nothing; that is
// not an error. The notifier remembers the serial port of every device it reported, so a
// removal's path still yields the port (comPortName) after the port has gone. It scans the
// system's serial ports once at creation, for the devices already present, and keeps that
// list for the main window's port list, so start-up scans only once.
#pragma once

#include "device/serial_ports.h"
#include "device/usb_device_info.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class SimBusServer;
class UsbHotplug;

// The system's serial ports (serial_ports.h) and those of the devices on usb's simulated bus,
// marked as simulated; usb may be nullptr, and then only the system's count.
QList<PresentSerialPort> presentSerialPorts(const UsbHotplug *usb);
// The names of all present serial ports, sorted without regard to case.
QStringList presentPortNames(const UsbHotplug *usb);
// The names of the present ports whose hardware id begins with prefix (case-sensitive), in
// enumeration order.
QStringList presentPortsByHardwareId(const QString &prefix, const UsbHotplug *usb);
// The USB devices present now with this vendor id that have no serial port (boot loaders):
// udev's enumeration plus the simulated bus; their device paths, in that order.
QStringList presentDevicesWithoutPort(std::uint16_t vid, const UsbHotplug *usb);
class UdevUsbWatcher;

class UsbHotplug : public QObject
{
    Q_OBJECT

public:
    explicit UsbHotplug(QObject *AOwner = nullptr);
    ~UsbHotplug() override;

    // The serial port of the device with this path, as last reported; empty when unknown.
    QString comPortName(const QString &devicePath) const;
    // Devices on the simulated bus now, with their ports; empty without a bus.
    QList<UsbDeviceInfo> simulatedDevices() const;
    // Whether this serial port belongs to a device on the simulated bus.
    bool isSimulatedPort(const QString &port) const;
    bool watchesUdev() const;
    // The system's serial ports as they were at creation, sorted without regard to case.
    const QStringList &portListAtCreation() const { return m_portListAtCreation; }
    SimBusServer *simBus() const { return m_simBus; }

Q_SIGNALS:
    void usbArrived(QObject *Sender, const QString &Port);
    void usbRemoved(QObject *Sender, const QString &Port);
    // An error escaped a handler; the program's default error report shows message.
    // Nothing is thrown back into the event loop.
    void handlerFailed(const QString &message);

private:
    void deviceArrived(const UsbDeviceInfo &device);
    void deviceRemoved(const UsbDeviceInfo &device);
    void remember(const UsbDeviceInfo &device);
    template <typename Raise> void guarded(Raise raise);

    QStringList m_portListAtCreation;
    UdevUsbWatcher *m_udev;
    SimBusServer *m_simBus = nullptr;
    QHash<QString, QString> m_portOfPath;
};
