#include "device/sim_bus_server.h"

#include "app/network_access.h"

#include <QIODevice>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcSimBus, "tk.device.simbus")

namespace
{

bool sameDevice(const UsbDeviceInfo &a, const UsbDeviceInfo &b)
{
    return a.vid == b.vid && a.pid == b.pid && a.port == b.port && a.instance == b.instance;
}

// The instance part of the device path: the port, so two simulators stay apart.
QString instanceFor(const QString &port)
{
    QString instance = QStringLiteral("SIM");
    for (QChar c : port)
        instance += c.isLetterOrNumber() && c.unicode() < 0x80 ? c : QLatin1Char('_');
    return instance;
}

} // namespace

SimBusServer::SimBusServer(QObject *parent) : QObject(parent) {}

SimBusServer::~SimBusServer() = default;

bool SimBusServer::listen(const QString &path)
{
    LocalServerEvents events;
    events.connected = [this](QIODevice *client) { accept(client); };
    events.disconnected = [this](QIODevice *client) { clientGone(client); };
    QString error;
    m_server = networkAccess().listenLocal(path, std::move(events), &error);
    if (!m_server) {
        qCWarning(lcSimBus) << "cannot listen at" << path << ":" << error;
        return false;
    }
    m_path = path;
    qCInfo(lcSimBus) << "listening at" << path;
    return true;
}

QString SimBusServer::path() const
{
    return m_path;
}

QList<UsbDeviceInfo> SimBusServer::presentDevices() const
{
    QList<UsbDeviceInfo> devices;
    for (const Announced &announced : m_present)
        devices.append(announced.info);
    return devices;
}

void SimBusServer::accept(QIODevice *client)
{
    connect(client, &QIODevice::readyRead, this, [this, client] { readLines(client); });
    readLines(client);
}

std::optional<BusAnnouncement> parseBusLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    BusAnnouncement announcement;
    UsbDeviceInfo &device = announcement.device;
    const bool wellFormed = (fields.size() == 4 || fields.size() == 5) &&
                            (fields[0] == "add" || fields[0] == "remove") &&
                            parseUsbId(QString::fromLatin1(fields[1]), &device.vid) &&
                            parseUsbId(QString::fromLatin1(fields[2]), &device.pid);
    if (!wellFormed)
        return std::nullopt;
    const QString port = QString::fromUtf8(fields[3]);
    device.port = port == QLatin1String("-") ? QString() : port;
    device.instance = fields.size() == 5 ? QString::fromUtf8(fields[4]) : instanceFor(device.port);
    announcement.added = fields[0] == "add";
    return announcement;
}

void SimBusServer::readLines(QIODevice *client)
{
    // A handler may run an event loop in which the client goes away.
    QPointer<QIODevice> alive(client);
    while (alive && client->canReadLine())
        handleLine(client, client->readLine(kMaxLineLength + 1).trimmed());
    if (alive && client->bytesAvailable() > kMaxLineLength) {
        qCWarning(lcSimBus) << "dropping a client that sends no line ends";
        client->close();
    }
}

void SimBusServer::handleLine(QIODevice *client, const QByteArray &line)
{
    const std::optional<BusAnnouncement> announcement = parseBusLine(line);
    if (!announcement) {
        qCWarning(lcSimBus) << "ignoring the line" << line;
        return;
    }
    if (announcement->added)
        add(client, announcement->device);
    else
        remove(announcement->device);
}

void SimBusServer::add(QIODevice *client, const UsbDeviceInfo &device)
{
    for (const Announced &announced : std::as_const(m_present)) {
        if (sameDevice(announced.info, device)) {
            qCInfo(lcSimBus) << "already present:" << device.devicePath();
            return;
        }
    }
    m_present.append({device, client});
    Q_EMIT arrived(device);
}

void SimBusServer::remove(const UsbDeviceInfo &device)
{
    for (qsizetype i = 0; i < m_present.size(); ++i) {
        if (sameDevice(m_present[i].info, device)) {
            const UsbDeviceInfo removedDevice = m_present.takeAt(i).info;
            Q_EMIT removed(removedDevice);
            return;
        }
    }
    qCInfo(lcSimBus) << "not present, not removed:" << device.devicePath();
}

void SimBusServer::clientGone(QIODevice *client)
{
    QList<UsbDeviceInfo> orphans;
    for (const Announced &announced : std::as_const(m_present)) {
        if (announced.client == client)
            orphans.append(announced.info);
    }
    for (const UsbDeviceInfo &device : orphans)
        remove(device);
}
