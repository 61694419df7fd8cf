/*
 * Owns the USB hotplug notifier and port discovery for the main window, and implements the hooks
 * that discovery calls back into. watch() creates the notifier and UsbDiscovery only once, whether
 * it is triggered by start(), by the start-up timer, or by a call to notifier(). The notifier's
 * arrival and removal signals are forwarded to UsbDiscovery, and its handler failures go to the
 * error report. The hook overrides mostly pass straight through to the firmware coordinator or the
 * window set.
 */
#include "ui/device_arrival.h"

#include "device/com_port.h"
#include "device/usb_hotplug.h"
#include "ui/firmware_coordinator.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"
#include "ui/window_set.h"

#include <QGuiApplication>

DeviceArrival::DeviceArrival(DeviceConnection &connection, ComPort &port,
                             FirmwareCoordinator &firmware, WindowSet &windows,
                             std::function<void(const QString &)> errorReport, QObject *parent)
    : QObject(parent), m_port(port), m_firmware(firmware), m_windows(windows),
      m_connection(connection), m_errorReport(std::move(errorReport))
{
    // Single-shot: the start-up search runs once, two seconds after start() or
    // startWithoutWatching().
    startupTimer.setSingleShot(true);
    startupTimer.setInterval(kStartupTimerMs);
    connect(&startupTimer, &QTimer::timeout, this, [this] {
        startupTimer.stop();
        // watch() must come first because m_discovery exists only after it; after
        // startWithoutWatching, this is where watching the bus begins.
        watch();
        m_discovery->onStartupTimeout();
    });
}

DeviceArrival::~DeviceArrival() = default;

void DeviceArrival::watch()
{
    // Only the first call creates anything; later calls return here.
    if (m_usb)
        return;
    // Parented to this object, so the notifier is deleted with it.
    m_usb = new UsbHotplug(this);
    m_discovery =
        std::make_unique<UsbDiscovery>(m_connection, m_portList, *this, PortSources::of(m_usb));
    connect(m_usb, &UsbHotplug::usbArrived, this, [this](QObject *sender, const QString &path) {
        m_discovery->onUsbArrival(sender, path);
    });
    connect(m_usb, &UsbHotplug::usbRemoved, this, [this](QObject *sender, const QString &path) {
        m_discovery->onUsbRemoval(sender, path);
    });
    connect(m_usb, &UsbHotplug::handlerFailed, this,
            [this](const QString &message) { m_errorReport(message); });
    // The notifier's scan at its creation, moments ago: one scan of the ports at start.
    m_portList.setEntries(m_usb->portListAtCreation());
    // The list's current entry is set by looking up the port name the ComPort already holds in the
    // freshly filled list.
    m_portList.setCurrentIndex(m_portList.indexOf(m_port.portName()));
}

void DeviceArrival::start()
{
    startupTimer.start();
    watch();
}

void DeviceArrival::startWithoutWatching()
{
    startupTimer.start();
}

const UsbHotplug &DeviceArrival::notifier()
{
    // Creating the notifier on demand is why notifier() is not const: asking for it before the
    // timer fires starts watching early.
    watch();
    return *m_usb;
}

bool DeviceArrival::isSimulatedPort(const QString &portName)
{
    return notifier().isSimulatedPort(portName);
}

void DeviceArrival::closeDeviceWindows()
{
    // close() on a modal window ends its loop once the running handler has returned.
    if (m_windows.builtTransferWindow && m_windows.builtTransferWindow->isVisible())
        m_windows.builtTransferWindow->close();
    m_firmware.closeWindows();
}

void DeviceArrival::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    m_firmware.bootloaderArrived(controller, busPath);
}

void DeviceArrival::bootloaderLeft()
{
    m_firmware.bootloaderLeft();
}

bool DeviceArrival::updateAwaitsBootloader() const
{
    return m_firmware.updateAwaitsBootloader();
}

void DeviceArrival::setBusyCursor(bool busy)
{
    // Override cursors stack, so each true must be matched by one false before the normal cursor
    // comes back.
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
}

void DeviceArrival::checkForProgramUpdate()
{
    // If selfUpdateWindow() returns null, no check is made.
    if (SelfUpdateWindow *window = m_windows.selfUpdateWindow())
        window->checkForProgramUpdate();
}
