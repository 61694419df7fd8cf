#include "control_server.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <cstdio>

namespace tksim
{

namespace
{

const QByteArray kNotInBootloader = "error not in the boot loader";

// A decimal number within [0, max]; -1 otherwise.
int decimal(const QByteArray &text, int max)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok && value >= 0 && value <= max ? value : -1;
}

} // namespace

ControlServer::ControlServer(BootloaderControl &control, QObject *parent)
    : QObject(parent), m_control(control), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::acceptClients);
}

bool ControlServer::listen(const QString &path)
{
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    std::fprintf(stderr, "tkmobil-sim: cannot listen at %s: %s\n", qPrintable(path),
                 qPrintable(m_server->errorString()));
    return false;
}

QByteArray ControlServer::reply(const QByteArray &request)
{
    const QList<QByteArray> words = request.simplified().split(' ');
    if (words == QList<QByteArray>{"target"})
        return m_control.target().toLatin1();
    if (words.size() == 3 && words[0] == "flashed") {
        const int major = decimal(words[1], 15);
        const int minor = decimal(words[2], 255);
        if (major < 0 || minor < 0)
            return "error version out of range";
        return m_control.flashed(major, minor) ? "ok" : kNotInBootloader;
    }
    if (words == QList<QByteArray>{"erase"})
        return m_control.erase() ? "ok" : kNotInBootloader;
    if (words == QList<QByteArray>{"launch"})
        return m_control.launch() ? "ok" : kNotInBootloader;
    return "error unknown request";
}

void ControlServer::acceptClients()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::readyRead, this, [this, client] { answer(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        answer(client);
    }
}

void ControlServer::answer(QLocalSocket *client)
{
    while (client->canReadLine()) {
        const QByteArray request = client->readLine(kMaxLineLength + 1).trimmed();
        client->write(reply(request) + '\n');
    }
    client->flush();
    if (client->bytesAvailable() > kMaxLineLength)
        client->abort();
}

} // namespace tksim
