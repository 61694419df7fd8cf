#include "device/usb_hotplug.h"

#include "app/tk_error.h"
#include "device/sim_bus_server.h"
#include "device/usb_udev_watcher.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcUsb, "tk.device.usb")

UsbHotplug::UsbHotplug(QObject *AOwner)
    : QObject(AOwner), m_portListAtCreation(sortedPortNames(systemSerialPorts())),
      m_udev(new UdevUsbWatcher(m_portListAtCreation, this))
{
    connect(m_udev, &UdevUsbWatcher::arrived, this, &UsbHotplug::deviceArrived);
    connect(m_udev, &UdevUsbWatcher::removed, this, &UsbHotplug::deviceRemoved);

    const QString busPath = qEnvironmentVariable(SimBusServer::kEnvironmentVariable);
    if (!busPath.isEmpty()) {
        m_simBus = new SimBusServer(this);
        connect(m_simBus, &SimBusServer::arrived, this, &UsbHotplug::deviceArrived);
        connect(m_simBus, &SimBusServer::removed, this, &UsbHotplug::deviceRemoved);
        m_simBus->listen(busPath);
    }
}

UsbHotplug::~UsbHotplug() = default;

QString UsbHotplug::comPortName(const QString &devicePath) const
{
    return m_portOfPath.value(devicePath);
}

QList<UsbDeviceInfo> UsbHotplug::simulatedDevices() const
{
    return m_simBus ? m_simBus->presentDevices() : QList<UsbDeviceInfo>();
}

bool UsbHotplug::isSimulatedPort(const QString &port) const
{
    const QList<UsbDeviceInfo> devices = simulatedDevices();
    return !port.isEmpty() &&
           std::any_of(devices.begin(), devices.end(),
                       [&port](const UsbDeviceInfo &device) { return device.port == port; });
}

bool UsbHotplug::watchesUdev() const
{
    return m_udev->isWatching();
}

void UsbHotplug::remember(const UsbDeviceInfo &device)
{
    // Kept after the removal: the handler looks the port up once its wait is over.
    if (!device.port.isEmpty())
        m_portOfPath.insert(device.devicePath(), device.port);
}

void UsbHotplug::deviceArrived(const UsbDeviceInfo &device)
{
    remember(device);
    qCInfo(lcUsb) << "arrival" << device.devicePath() << device.port;
    guarded([&] { Q_EMIT usbArrived(this, device.devicePath()); });
}

void UsbHotplug::deviceRemoved(const UsbDeviceInfo &device)
{
    remember(device);
    qCInfo(lcUsb) << "removal" << device.devicePath() << device.port;
    guarded([&] { Q_EMIT usbRemoved(this, device.devicePath()); });
}

template <typename Raise> void UsbHotplug::guarded(Raise raise)
{
    try {
        raise();
    } catch (const TkError &error) {
        Q_EMIT handlerFailed(error.message());
    } catch (const std::exception &error) {
        Q_EMIT handlerFailed(QString::fromLocal8Bit(error.what()));
    }
}

QList<PresentSerialPort> presentSerialPorts(const UsbHotplug *usb)
{
    QList<PresentSerialPort> ports = systemSerialPorts();
    if (usb) {
        for (const UsbDeviceInfo &device : usb->simulatedDevices()) {
            if (!device.port.isEmpty())
                ports.append({device.port, device.hardwareId(), true});
        }
    }
    return ports;
}

QStringList presentPortNames(const UsbHotplug *usb)
{
    return sortedPortNames(presentSerialPorts(usb));
}

QStringList presentPortsByHardwareId(const QString &prefix, const UsbHotplug *usb)
{
    return portsByHardwareId(presentSerialPorts(usb), prefix);
}

QStringList presentDevicesWithoutPort(std::uint16_t vid, const UsbHotplug *usb)
{
    QStringList paths = systemDevicesWithoutPort(vid);
    if (usb) {
        for (const UsbDeviceInfo &device : usb->simulatedDevices()) {
            if (device.vid == vid && device.port.isEmpty())
                paths.append(device.devicePath());
        }
    }
    return paths;
}
