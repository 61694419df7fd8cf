#include "cli/port_finder.h"

#include "app/network_access.h"
#include "app/translate.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/device_session.h"
#include "device/serial_ports.h"
#include "device/sim_bus_server.h"
#include "device/usb_discovery.h"
#include "device/usb_hotplug.h"

#include <QEventLoop>
#include <QTimer>

namespace
{

bool someoneListensAt(const QString &path)
{
    return networkAccess().connectLocal(path, 100) != nullptr;
}

QString usbIds(const FoundPort &found)
{
    if (found.vid == 0 && found.pid == 0)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2")
        .arg(found.vid, 4, 16, QLatin1Char('0'))
        .arg(found.pid, 4, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

PortFinder::PortFinder(Output &output) : m_output(output) {}

PortFinder::~PortFinder() = default;

UsbHotplug &PortFinder::usb()
{
    if (m_usb)
        return *m_usb;
    const QByteArray variable = SimBusServer::kEnvironmentVariable;
    const QString busPath = qEnvironmentVariable(variable.constData());
    if (!busPath.isEmpty() && someoneListensAt(busPath)) {
        m_output.trace(
            QStringLiteral("the simulated bus at %1 belongs to a running program").arg(busPath));
        qunsetenv(variable.constData());
    }
    m_usb = std::make_unique<UsbHotplug>();
    if (m_usb->simBus()) {
        // The simulators connect on their next retry and announce what they play.
        QEventLoop settle;
        QTimer::singleShot(kSimBusSettleMs, &settle, &QEventLoop::quit);
        settle.exec();
    }
    return *m_usb;
}

QList<FoundPort> PortFinder::scan(bool all)
{
    const UsbHotplug &notifier = usb();
    QList<FoundPort> found;
    for (const PresentSerialPort &port : presentSerialPorts(&notifier)) {
        const int vid = hexValueAfter(QStringLiteral("VID_"), port.hardwareId);
        const int pid = hexValueAfter(QStringLiteral("PID_"), port.hardwareId);
        const DeviceKind kind = usbDeviceKind(vid, pid);
        if (all || kind != deNone)
            found.append({port.name, kind, std::uint16_t(vid), std::uint16_t(pid), {}});
    }
    for (const QString &path : PortSources::of(&notifier).presentBootloaders()) {
        const auto vid = std::uint16_t(hexValueAfter(QStringLiteral("VID_"), path));
        const auto pid = std::uint16_t(hexValueAfter(QStringLiteral("PID_"), path));
        if (usbDeviceKind(vid, pid) == deBootloader)
            found.append({QString(), deBootloader, vid, pid, usbBusPathOf(path)});
    }
    std::stable_sort(found.begin(), found.end(), [](const FoundPort &a, const FoundPort &b) {
        return QString::compare(a.port, b.port, Qt::CaseInsensitive) < 0;
    });
    return found;
}

QString PortFinder::singleDevicePort(const QString &exclude)
{
    const QList<FoundPort> found = scan(false);
    QList<FoundPort> devices;
    for (const FoundPort &port : found) {
        if (!port.port.isEmpty() && port.kind != deBootloader && port.port != exclude)
            devices.append(port);
    }
    if (devices.size() == 1)
        return devices.first().port;
    QString message = devices.isEmpty()
                          ? tk::tr("No Tarvesk Mobil device found.")
                          : tk::tr("%1 devices found; choose one with --port.").arg(devices.size());
    for (const FoundPort &port : found)
        message += QStringLiteral("\n  ") + describe(port);
    throw CliFailure(ExitCode::NoDevice, message);
}

QString describe(const FoundPort &found)
{
    QString line = QStringLiteral("%1  %2  %3")
                       .arg(found.port.isEmpty() ? QStringLiteral("-") : found.port,
                            kindName(found.kind), usbIds(found));
    if (!found.usbPath.isEmpty())
        line += QStringLiteral("  ") + tk::tr("USB port %1").arg(found.usbPath);
    return line;
}
