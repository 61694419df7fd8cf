// The main window's USB side, without widgets of its own: the USB notifier, port discovery
// (UsbDiscovery), the port list and the start-up search two seconds after start. Arrivals
// and removals go to UsbDiscovery, which keeps the port list and the connection in step;
// this class gives it what it asks of the program: the device windows to close, the boot
// loader's comings and goings for the firmware side, the busy cursor and the start-up
// program update check. A notifier that fails in a handler reports to errorReport.
#pragma once

#include "device/usb_discovery.h"
#include "device/usb_port_list.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class ComPort;
class DeviceConnection;
class FirmwareCoordinator;
class UsbHotplug;
struct WindowSet;

class DeviceArrival : public QObject, public UsbDiscoveryHooks
{
    Q_OBJECT

public:
    static constexpr int kStartupTimerMs = 2000;

    DeviceArrival(DeviceConnection &connection, ComPort &port, FirmwareCoordinator &firmware,
                  WindowSet &windows, std::function<void(const QString &)> errorReport,
                  QObject *parent = nullptr);
    ~DeviceArrival() override;

    PortList &portList() { return m_portList; }
    // Without udev and without a simulated bus the notifier stays silent; the start-up
    // search and the port list still connect a device.
    const UsbHotplug &notifier();
    bool isSimulatedPort(const QString &portName);
    // Starts the start-up timer and watches the bus at once (watch).
    void start();
    // Starts the start-up timer only; the bus is watched once watch() is called, or once
    // anything needs the notifier. The program's first frame does not wait for the scan
    // of the serial ports this way.
    void startWithoutWatching();
    // Creates the notifier (the scan of the present serial ports, udev's monitor, the
    // simulated bus) and fills the port list from its scan; once only.
    void watch();

    QTimer startupTimer;

    // What port discovery asks of the program.
    void closeDeviceWindows() override;
    void bootloaderArrived(Microcontroller controller, const QString &busPath) override;
    void bootloaderLeft() override;
    bool updateAwaitsBootloader() const override;
    void setBusyCursor(bool busy) override;
    void checkForProgramUpdate() override;

private:
    ComPort &m_port;
    FirmwareCoordinator &m_firmware;
    WindowSet &m_windows;
    DeviceConnection &m_connection;
    std::function<void(const QString &)> m_errorReport;
    PortList m_portList;
    UsbHotplug *m_usb = nullptr; // child of this
    std::unique_ptr<UsbDiscovery> m_discovery;
};
