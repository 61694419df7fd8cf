// The main window's USB handlers without the window: which port to open when a device
// arrives, what to drop when it leaves, and the one search at program start.
//
// onUsbArrival (a device path from the notifier):
//   application device (VID 1F26, PID 8003 receiver / 8004 transmitter / 800B repeater):
//     busy cursor; close the port; wait 500 ms; the ports of the system list that the port
//     list lacks are new; the port list becomes the system list; if a port is new, select
//     and connect it (connectToChosenPort: close, 100 ms, open, identification); then set
//     controller and deviceKind by PID, closing the device windows when controller changes.
//     The new port chosen is the device's own port when the notifier knows it and it is
//     among the new ones, else the first new port in sorted order.
//   boot loader (VID 03EB, PID 2FE5 / 2FE6): deviceKind deBootloader, no picture, controller
//     atxmega64A3U / atxmega128A3U (device windows closed when it changes, unless an update
//     waits for this boot loader); the windows are told which boot loader arrived.
//   anything else: nothing.
// onUsbRemoval: wait 800 ms for every removal; for an application device: no device, picture
//   off, device label emptied, its port closed if it is the open one, device windows
//   closed (errors there are dropped); then the port list becomes the system list. For a
//   boot loader: no device, and the windows are told it has gone.
// onStartupTimeout (the window's timer, once, 2000 ms after start): checkForProgramUpdate; unless
// the
//   port is open, search the present ports by hardware id for a receiver (8003), else a
//   transmitter (8004), else a repeater (800B); the port list becomes what was found (even
//   nothing) and the first port found is connected. When none is found, a boot loader
//   already present is handled as if it had just arrived.
#pragma once

#include "app/clock.h"
#include "device/device_types.h"

#include <QObject>
#include <QStringList>
#include <cstdint>
#include <functional>

class DeviceConnection;
class PortList;
class UsbHotplug;

// The kind of a known device by its USB ids: receiver, transmitter, repeater or boot
// loader; deNone for any other device.
DeviceKind usbDeviceKind(int vid, int pid);

// What the handlers ask of the windows. The defaults do nothing.
class UsbDiscoveryHooks
{
public:
    virtual ~UsbDiscoveryHooks() = default;
    // Closes the transfer window, the flashing window and the firmware file chooser, in
    // that order, where shown; a modal one closes once its running handler has returned.
    virtual void closeDeviceWindows() {}
    // A boot loader with this controller has arrived at this USB bus path (empty when its
    // path is unknown), or the one present has gone.
    virtual void bootloaderArrived(Microcontroller /*controller*/, const QString & /*busPath*/) {}
    virtual void bootloaderLeft() {}
    // Whether a running firmware update waits for this boot loader (its windows then stay).
    virtual bool updateAwaitsBootloader() const { return false; }
    // The hourglass while an arrival is handled (true), the default cursor after (false).
    virtual void setBusyCursor(bool /*busy*/) {}
    // The automatic program update check; returns when the check has ended.
    virtual void checkForProgramUpdate() {}
};

// Where the handlers get their ports and how they wait; tests put in their own.
struct PortSources {
    std::function<QStringList()> systemPorts;
    // The present ports whose hardware id begins with the prefix.
    std::function<QStringList(const QString &prefix)> portsByHardwareId;
    // The serial port of the device with that path, or empty.
    std::function<QString(const QString &devicePath)> comPortName;
    Clock::Wait busyWait;
    // The device paths of the boot loaders present now (none when not set).
    std::function<QStringList()> presentBootloaders;

    // The present ports and the notifier's memory of device paths (usb may be nullptr).
    static PortSources of(const UsbHotplug *usb);
};

class UsbDiscovery : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint32_t kArrivalSettleMs = 500;
    static constexpr std::uint32_t kRemovalSettleMs = 800;

    UsbDiscovery(DeviceConnection &connection, PortList &portList, UsbDiscoveryHooks &hooks,
                 PortSources sources, QObject *parent = nullptr);

    // Binds the notifier's usbArrived and usbRemoved to the handlers below.
    void attach(UsbHotplug &usb);

    void onUsbArrival(QObject *Sender, const QString &devicePath);
    void onUsbRemoval(QObject *Sender, const QString &devicePath);
    void onStartupTimeout();

private:
    // The start-up search of the present ports for a known device.
    void searchAtStart();
    void applicationArrived(const QString &devicePath, int pid);
    void bootloaderArrived(const QString &devicePath);
    void bootloaderRemoved();
    void connectTo(const QString &portName);
    // Sets controller, closing the device windows first when it changes.
    void adoptController(Microcontroller controller);

    DeviceConnection &m_connection;
    PortList &m_portList;
    UsbDiscoveryHooks &m_hooks;
    PortSources m_sources;
};
