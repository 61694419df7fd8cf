// A small HTTP/1.1 server on 127.0.0.1 for the update tests: serves bodies from a table,
// each path with a fault mode, and records the requests it saw. It runs on the test's
// thread, so it answers while the code under test waits in a nested event loop.
#pragma once

#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

class LocalHttpServer : public QObject
{
public:
    enum class Mode {
        Normal,
        Slow,        // the body in small pieces, one every 20 ms
        NotFound,    // 404 with an HTML error page
        ServerError, // 500 with an HTML error page
        SlowUnsized, // as Slow, without a length: the body ends when the connection closes
        Close,       // the connection closed without an answer
        Stall,       // headers and half the body, then silence
        Truncated,   // headers and half the body, then the connection closes
        Redirect,    // 302 to the body as Location
    };

    struct Request {
        QByteArray path;
        QByteArray userAgent;
    };

    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::accept);
    }

    void serve(const QByteArray &path, const QByteArray &body, Mode mode = Mode::Normal)
    {
        m_files.insert(path, {body, mode});
    }
    void redirect(const QByteArray &path, const QByteArray &location)
    {
        serve(path, location, Mode::Redirect);
    }
    // "http://127.0.0.1:<port>/downloads/"
    QString baseUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/downloads/").arg(m_server.serverPort());
    }
    const QList<Request> &requests() const { return m_requests; }
    QList<QByteArray> requestedPaths() const
    {
        QList<QByteArray> paths;
        for (const Request &request : m_requests)
            paths << request.path;
        return paths;
    }

    // A base URL on which every connection is refused.
    static QString refusedBaseUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1/downloads/").arg(port);
    }

private:
    struct File {
        QByteArray body;
        Mode mode;
    };

    void accept()
    {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void read(QTcpSocket *socket)
    {
        QByteArray &pending = m_pending[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = pending.left(end).split('\n');
        m_pending.remove(socket);
        Request request;
        request.path = lines.value(0).split(' ').value(1);
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                request.userAgent = line.mid(11).trimmed();
        }
        m_requests.append(request);
        answer(socket, m_files.value(request.path, {{}, Mode::NotFound}));
    }

    void answer(QTcpSocket *socket, const File &file)
    {
        switch (file.mode) {
        case Mode::Close:
            socket->abort();
            return;
        case Mode::NotFound:
            socket->write(errorPage("404 Not Found"));
            return;
        case Mode::ServerError:
            socket->write(errorPage("500 Internal Server Error"));
            return;
        case Mode::Normal:
            socket->write(head("200 OK", file.body.size()) + file.body);
            return;
        case Mode::Stall:
            socket->write(head("200 OK", file.body.size()) + file.body.left(file.body.size() / 2));
            return;
        case Mode::Truncated:
            socket->write(head("200 OK", file.body.size()) + file.body.left(file.body.size() / 2));
            socket->disconnectFromHost();
            return;
        case Mode::Redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + file.body +
                          "\r\nContent-Length: 0\r\n\r\n");
            return;
        case Mode::Slow:
            socket->write(head("200 OK", file.body.size()));
            sendSlowly(socket, file.body, false);
            return;
        case Mode::SlowUnsized:
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n"
                          "Content-Type: application/octet-stream\r\n\r\n");
            sendSlowly(socket, file.body, true);
            return;
        }
    }

    void sendSlowly(QTcpSocket *socket, QByteArray rest, bool closeAtEnd)
    {
        auto *timer = new QTimer(socket);
        timer->setInterval(20);
        connect(timer, &QTimer::timeout, socket, [socket, timer, rest, closeAtEnd]() mutable {
            socket->write(rest.left(64));
            rest.remove(0, 64);
            if (!rest.isEmpty())
                return;
            timer->stop();
            if (closeAtEnd)
                socket->disconnectFromHost();
        });
        timer->start();
    }

    static QByteArray errorPage(const QByteArray &status)
    {
        const QByteArray page = "<html><body>" + status + "</body></html>";
        return head(status, page.size()) + page;
    }

    static QByteArray head(const QByteArray &status, qsizetype length)
    {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(length) +
               "\r\nContent-Type: application/octet-stream\r\n\r\n";
    }

    QTcpServer m_server;
    QHash<QByteArray, File> m_files;
    QHash<QTcpSocket *, QByteArray> m_pending;
    QList<Request> m_requests;
};
