#include "device/uUsb.h"

#include "app/tk_error.h"
#include "device/sim_bus_server.h"
#include "device/usb_udev_watcher.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcUsb, "tk.device.usb")

TComponentUSB::TComponentUSB(QObject *AOwner)
    : QObject(AOwner), m_portListAtCreation(sortedPortNames(systemSerialPorts())),
      m_udev(new UdevUsbWatcher(m_portListAtCreation, this))
{
    connect(m_udev, &UdevUsbWatcher::arrived, this, &TComponentUSB::deviceArrived);
    connect(m_udev, &UdevUsbWatcher::removed, this, &TComponentUSB::deviceRemoved);

    const QString busPath = qEnvironmentVariable(SimBusServer::kEnvironmentVariable);
    if (!busPath.isEmpty()) {
        m_simBus = new SimBusServer(this);
        connect(m_simBus, &SimBusServer::arrived, this, &TComponentUSB::deviceArrived);
        connect(m_simBus, &SimBusServer::removed, this, &TComponentUSB::deviceRemoved);
        m_simBus->listen(busPath);
    }
}

TComponentUSB::~TComponentUSB() = default;

QString TComponentUSB::comPortName(const QString &devicePath) const
{
    return m_portOfPath.value(devicePath);
}

QList<UsbDeviceInfo> TComponentUSB::simulatedDevices() const
{
    return m_simBus ? m_simBus->presentDevices() : QList<UsbDeviceInfo>();
}

bool TComponentUSB::isSimulatedPort(const QString &port) const
{
    const QList<UsbDeviceInfo> devices = simulatedDevices();
    return !port.isEmpty() &&
           std::any_of(devices.begin(), devices.end(),
                       [&port](const UsbDeviceInfo &device) { return device.port == port; });
}

bool TComponentUSB::watchesUdev() const
{
    return m_udev->isWatching();
}

void TComponentUSB::remember(const UsbDeviceInfo &device)
{
    // Kept after the removal: the handler looks the port up once its wait is over.
    if (!device.port.isEmpty())
        m_portOfPath.insert(device.devicePath(), device.port);
}

void TComponentUSB::deviceArrived(const UsbDeviceInfo &device)
{
    remember(device);
    qCInfo(lcUsb) << "arrival" << device.devicePath() << device.port;
    guarded([&] { Q_EMIT OnUSBArrival(this, device.devicePath()); });
}

void TComponentUSB::deviceRemoved(const UsbDeviceInfo &device)
{
    remember(device);
    qCInfo(lcUsb) << "removal" << device.devicePath() << device.port;
    guarded([&] { Q_EMIT OnUSBRemove(this, device.devicePath()); });
}

template <typename Raise> void TComponentUSB::guarded(Raise raise)
{
    try {
        raise();
    } catch (const TkError &error) {
        Q_EMIT handlerFailed(error.message());
    } catch (const std::exception &error) {
        Q_EMIT handlerFailed(QString::fromLocal8Bit(error.what()));
    }
}
