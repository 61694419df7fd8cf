/*
 * Answers line requests from any number of local socket clients through BootloaderControl.
 * acceptClients wires each client so that readyRead runs answer, which reads whole lines and
 * writes one reply per line. reply collapses whitespace, splits on spaces and matches the fixed
 * verbs; out and in go to transfer, which range-checks the numbers and formats the status word
 * plus hex data.
 */
#include "control_server.h"

#include "firmware/bootloader/usb_status_words.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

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
    // For example, "300" with max 255 gives -1, and text that toInt rejects, such as "1x", also
    // gives -1.
    return ok && value >= 0 && value <= max ? value : -1;
}

// Bytes in hexadecimal, two digits each; empty when text is not that.
std::optional<QByteArray> hexBytes(const QByteArray &text)
{
    // The explicit digit check is needed because QByteArray::fromHex skips invalid characters
    // silently instead of failing.
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!digits || text.size() % 2 != 0)
        return std::nullopt;
    return QByteArray::fromHex(text);
}

} // namespace

ControlServer::ControlServer(BootloaderControl &control, QObject *parent)
    : QObject(parent), m_control(control), m_server(new QLocalServer(this))
{
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &ControlServer::acceptClients);
}

bool ControlServer::listen(const QString &path)
{
    // Removes a socket file left behind by an earlier run, which would otherwise make listen fail.
    QLocalServer::removeServer(path);
    if (m_server->listen(path))
        return true;
    std::fprintf(stderr, "tkmobil-sim: cannot listen at %s: %s\n", qPrintable(path),
                 qPrintable(m_server->errorString()));
    return false;
}

QByteArray ControlServer::reply(const QByteArray &request)
{
    // simplified makes "  erase  " match. An empty line splits into one empty word, so words[0]
    // always exists and the line ends as an unknown request.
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
    if (words[0] == "out" || words[0] == "in")
        return transfer(words);
    return "error unknown request";
}

QByteArray ControlServer::transfer(const QList<QByteArray> &words)
{
    const bool out = words[0] == "out";
    // "out REQUEST VALUE" without data is a zero-length transfer; "in" always needs LENGTH.
    if (words.size() != 4 && !(out && words.size() == 3))
        return "error malformed transfer";
    const int request = decimal(words[1], 255);
    const int value = decimal(words[2], 0xFFFF);
    if (request < 0 || value < 0)
        return "error malformed transfer";
    if (out) {
        // When no data is given, an empty block is sent. Odd-length or non-hex data gives nullopt
        // and is refused.
        const auto data = words.size() == 4 ? hexBytes(words[3]) : QByteArray();
        if (!data)
            return "error malformed transfer";
        return usbwords::word(m_control.controlOut(quint8(request), quint16(value), *data));
    }
    // Capped at 2048 so that the hex reply, two characters per byte, stays within kMaxLineLength.
    const int length = decimal(words[3], kMaxLineLength / 2);
    if (length < 0)
        return "error malformed transfer";
    QByteArray received;
    const UsbStatus status = m_control.controlIn(quint8(request), quint16(value), length, received);
    QByteArray answer = usbwords::word(status);
    if (!received.isEmpty())
        answer += ' ' + received.toHex();
    return answer;
}

void ControlServer::acceptClients()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::readyRead, this, [this, client] { answer(client); });
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // Runs once right away for any lines that arrived before readyRead was connected.
        answer(client);
    }
}

void ControlServer::answer(QLocalSocket *client)
{
    while (client->canReadLine()) {
        // Trimming also removes a carriage return, so CR LF line ends are accepted.
        const QByteArray request = client->readLine(kMaxLineLength + 1).trimmed();
        client->write(reply(request) + '\n');
    }
    client->flush();
    // What is left after the complete lines have been read is an unfinished line; if it is longer
    // than the cap, the client is dropped.
    if (client->bytesAvailable() > kMaxLineLength)
        client->abort();
}

} // namespace tksim
