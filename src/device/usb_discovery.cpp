#include "device/usb_discovery.h"

#include "device/com_port.h"
#include "device/connection.h"
#include "device/serial_ports.h"
#include "device/usb_hotplug.h"
#include "device/usb_port_list.h"

#include <QLoggingCategory>
#include <array>
#include <exception>

Q_LOGGING_CATEGORY(lcDiscovery, "tk.device.discovery")

namespace
{

constexpr int kApplicationVid = 0x1F26;
constexpr int kBootloaderVid = 0x03EB;

struct ApplicationDevice {
    int pid;
    DeviceKind device;
    Microcontroller controller;
};

constexpr std::array kApplicationDevices{
    ApplicationDevice{0x8003, deRX8, atxmega128A3U},
    ApplicationDevice{0x8004, deTX8, atxmega64A3U},
    ApplicationDevice{0x800B, deRepeater8, atxmega64A3U},
};

// The start-up search tries them in this order and stops at the first that finds a port.
const std::array kHardwareIdPrefixes{
    QStringLiteral("USB\\VID_1F26&PID_8003"),
    QStringLiteral("USB\\VID_1F26&PID_8004"),
    QStringLiteral("USB\\VID_1F26&PID_800B"),
};

bool isBootloader(int vid, int pid)
{
    return vid == kBootloaderVid && (pid == 0x2FE5 || pid == 0x2FE6);
}

const ApplicationDevice *applicationDevice(int vid, int pid)
{
    if (vid != kApplicationVid)
        return nullptr;
    for (const ApplicationDevice &known : kApplicationDevices) {
        if (known.pid == pid)
            return &known;
    }
    return nullptr;
}

class BusyCursor
{
public:
    explicit BusyCursor(UsbDiscoveryHooks &hooks) : m_hooks(hooks) { m_hooks.setBusyCursor(true); }
    ~BusyCursor() { m_hooks.setBusyCursor(false); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    UsbDiscoveryHooks &m_hooks;
};

} // namespace

DeviceKind usbDeviceKind(int vid, int pid)
{
    if (const ApplicationDevice *known = applicationDevice(vid, pid))
        return known->device;
    if (isBootloader(vid, pid))
        return deBootloader;
    return deNone;
}

PortSources PortSources::of(const UsbHotplug *usb)
{
    return {
        [usb] { return presentPortNames(usb); },
        [usb](const QString &prefix) { return presentPortsByHardwareId(prefix, usb); },
        [usb](const QString &devicePath) { return usb ? usb->comPortName(devicePath) : QString(); },
        Clock::steady().wait,
        [usb] { return presentDevicesWithoutPort(kBootloaderVid, usb); },
    };
}

UsbDiscovery::UsbDiscovery(DeviceConnection &connection, PortList &portList,
                           UsbDiscoveryHooks &hooks, PortSources sources, QObject *parent)
    : QObject(parent), m_connection(connection), m_portList(portList), m_hooks(hooks),
      m_sources(std::move(sources))
{
}

void UsbDiscovery::attach(UsbHotplug &usb)
{
    connect(&usb, &UsbHotplug::usbArrived, this, &UsbDiscovery::onUsbArrival);
    connect(&usb, &UsbHotplug::usbRemoved, this, &UsbDiscovery::onUsbRemoval);
}

void UsbDiscovery::onUsbArrival(QObject * /*Sender*/, const QString &devicePath)
{
    const int vid = hexValueAfter(QStringLiteral("VID_"), devicePath);
    const int pid = hexValueAfter(QStringLiteral("PID_"), devicePath);
    if (applicationDevice(vid, pid))
        applicationArrived(devicePath, pid);
    if (isBootloader(vid, pid))
        bootloaderArrived(devicePath);
}

void UsbDiscovery::applicationArrived(const QString &devicePath, int pid)
{
    BusyCursor cursor(m_hooks);
    m_connection.port().close();
    // The new port needs a moment to appear in the system's list.
    m_sources.busyWait(kArrivalSettleMs);

    const QStringList systemPorts = m_sources.systemPorts();
    const QStringList newPorts = newEntries(systemPorts, m_portList.entries());
    m_portList.setEntries(systemPorts);
    if (!newPorts.isEmpty()) {
        // Several ports can be new (after an empty start-up search all are); the one the
        // device brought is the right one, and the sorted first only a guess.
        const QString own = m_sources.comPortName(devicePath);
        const qsizetype ownAt = own.isEmpty() ? -1 : newPorts.indexOf(own);
        connectTo(newPorts.at(ownAt >= 0 ? ownAt : 0));
    }

    // After the identification, so these values are the ones that stay.
    const ApplicationDevice &known = *applicationDevice(kApplicationVid, pid);
    adoptController(known.controller);
    m_connection.deviceKind = known.device;
}

void UsbDiscovery::bootloaderArrived(const QString &devicePath)
{
    const int pid = hexValueAfter(QStringLiteral("PID_"), devicePath);
    const Microcontroller controller = pid == 0x2FE5 ? atxmega64A3U : atxmega128A3U;
    m_connection.deviceKind = deBootloader;
    m_connection.setPictures(DevicePictures::none());
    // The update that sent the device here keeps its window: it writes this boot loader.
    if (m_hooks.updateAwaitsBootloader())
        m_connection.controller = controller;
    else
        adoptController(controller);
    m_hooks.bootloaderArrived(controller, usbBusPathOf(devicePath));
}

void UsbDiscovery::onUsbRemoval(QObject * /*Sender*/, const QString &devicePath)
{
    // Every removal waits, whatever device it concerns.
    m_sources.busyWait(kRemovalSettleMs);
    const int vid = hexValueAfter(QStringLiteral("VID_"), devicePath);
    const int pid = hexValueAfter(QStringLiteral("PID_"), devicePath);
    if (isBootloader(vid, pid)) {
        bootloaderRemoved();
        return;
    }
    if (!applicationDevice(vid, pid))
        return;
    try {
        m_connection.deviceKind = deNone;
        m_connection.controller = nocontroller;
        m_connection.setPictures(DevicePictures::closedPort());
        m_connection.setDeviceLabel(QString());
        const QString removedPort = m_sources.comPortName(devicePath);
        ComPort &port = m_connection.port();
        if (!removedPort.isEmpty() && removedPort == port.portName())
            port.close();
        m_hooks.closeDeviceWindows();
    } catch (const std::exception &error) {
        qCWarning(lcDiscovery) << "removal handling stopped:" << error.what();
    }
    m_portList.setEntries(m_sources.systemPorts());
}

void UsbDiscovery::onStartupTimeout()
{
    // A failing update check must not keep a device that is plugged in from being
    // connected: the search runs first, the failure is reported after it.
    std::exception_ptr updateFailure;
    try {
        m_hooks.checkForProgramUpdate();
    } catch (...) {
        updateFailure = std::current_exception();
    }
    searchAtStart();
    if (updateFailure)
        std::rethrow_exception(updateFailure);
}

void UsbDiscovery::searchAtStart()
{
    // The search runs on every start: udev lists present devices reliably (the check for an
    // old system that could not is always true here).
    if (m_connection.port().connected())
        return;
    QStringList found;
    for (const QString &prefix : kHardwareIdPrefixes) {
        found = m_sources.portsByHardwareId(prefix);
        if (!found.isEmpty())
            break;
    }
    m_portList.setEntries(found);
    if (!found.isEmpty()) {
        connectTo(found.first());
        return;
    }
    const QStringList bootloaders =
        m_sources.presentBootloaders ? m_sources.presentBootloaders() : QStringList();
    if (!bootloaders.isEmpty())
        bootloaderArrived(bootloaders.first());
}

void UsbDiscovery::bootloaderRemoved()
{
    if (m_connection.deviceKind == deBootloader) {
        m_connection.deviceKind = deNone;
        m_connection.setPictures(DevicePictures::closedPort());
    }
    m_hooks.bootloaderLeft();
}

void UsbDiscovery::connectTo(const QString &portName)
{
    m_portList.setCurrentIndex(m_portList.indexOf(portName));
    m_connection.port().setPortName(portName);
    if (m_portList.currentIndex() >= 0)
        m_connection.connectToChosenPort();
}

void UsbDiscovery::adoptController(Microcontroller controller)
{
    if (m_connection.controller != controller)
        m_hooks.closeDeviceWindows();
    m_connection.controller = controller;
}
