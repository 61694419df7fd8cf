// The known devices present now: the system's serial ports whose USB ids are those of a
// transmitter, receiver or repeater, and the devices announced on the simulated USB bus
// (boot loaders among them, without a port). A window that listens on the bus keeps it:
// the command line then sees only the system's ports.
#pragma once

#include "device/device_types.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class Output;
class UsbHotplug;

struct FoundPort {
    QString port; // empty for a device without a serial port
    DeviceKind kind = deNone;
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    QString usbPath; // a boot loader's USB bus path (1-2.3), when known
};

class PortFinder
{
public:
    // How long the simulated devices get to announce themselves (they retry every 200 ms).
    static constexpr int kSimBusSettleMs = 300;

    explicit PortFinder(Output &output);
    ~PortFinder();

    // Known devices; with all, every serial port as well (kind deNone).
    QList<FoundPort> scan(bool all);
    // The port of the one known application device; CliFailure (no device) when there is
    // none or several, listing what was found. exclude is left out (the other end of a copy).
    QString singleDevicePort(const QString &exclude = {});
    // The USB notifier, for watching arrivals and removals.
    UsbHotplug &usb();

private:
    Output &m_output;
    std::unique_ptr<UsbHotplug> m_usb;
};

// "ttyACM0  receiver  1F26:8003", as ports and the no-device message list them.
QString describe(const FoundPort &found);
