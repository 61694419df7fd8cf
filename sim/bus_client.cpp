/*
 * Keeps the list of devices played as present and mirrors it onto the program's local socket. add
 * and remove change the list only when a device, compared on all four fields, is absent or
 * present. They send a line only while connected, and onConnected replays the whole list as add
 * lines. A single-shot retry timer starts each time the socket falls back to unconnected, so
 * refused and lost connections both lead to another tryConnect after kRetryMs.
 */
#include "bus_client.h"

#include <QLocalSocket>

namespace tksim
{

BusClient::BusClient(const QString &path, QObject *parent)
    : QObject(parent), m_path(path), m_socket(new QLocalSocket(this))
{
    m_retry.setInterval(kRetryMs);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &BusClient::tryConnect);
    connect(m_socket, &QLocalSocket::connected, this, &BusClient::onConnected);
    // A refused attempt and a lost connection both end in the unconnected state (Qt reports
    // the error before the state changes).
    connect(m_socket, &QLocalSocket::stateChanged, this, [this](QLocalSocket::LocalSocketState s) {
        if (s == QLocalSocket::UnconnectedState)
            m_retry.start();
    });
    tryConnect();
}

void BusClient::add(std::uint16_t vid, std::uint16_t pid, const QString &port,
                    const QString &busPath)
{
    const Device device{vid, pid, port, busPath};
    // A repeated add is ignored, so the program never sees the same device announced twice.
    if (m_present.contains(device))
        return;
    m_present.append(device);
    send("add", device);
}

void BusClient::remove(std::uint16_t vid, std::uint16_t pid, const QString &port,
                       const QString &busPath)
{
    const Device device{vid, pid, port, busPath};
    if (!m_present.removeOne(device))
        return;
    send("remove", device);
}

bool BusClient::isConnected() const
{
    return m_socket->state() == QLocalSocket::ConnectedState;
}

void BusClient::tryConnect()
{
    // A timeout that comes while a connect is still under way does nothing.
    if (m_socket->state() == QLocalSocket::UnconnectedState)
        m_socket->connectToServer(m_path);
}

void BusClient::onConnected()
{
    for (const Device &device : std::as_const(m_present))
        send("add", device);
    Q_EMIT connected();
}

void BusClient::send(const char *verb, const Device &device)
{
    // Unconnected: the device goes out with the others once the program listens.
    if (!isConnected())
        return;
    const auto hex4 = [](std::uint16_t id) {
        // Four upper-case hex digits, e.g. 0x3EB gives "03EB".
        return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
    };
    // For example, "add 03EB 2FE5 - 1-1" for a device without a port that is known by bus path
    // 1-1.
    QString line = QStringLiteral("%1 %2 %3 %4")
                       .arg(QLatin1String(verb), hex4(device.vid), hex4(device.pid),
                            device.port.isEmpty() ? QStringLiteral("-") : device.port);
    if (!device.busPath.isEmpty())
        line += QLatin1Char(' ') + device.busPath;
    line += QLatin1Char('\n');
    m_socket->write(line.toUtf8());
    m_socket->flush();
}

} // namespace tksim
