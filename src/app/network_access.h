// Local sockets and HTTP, kept in a library of their own (network_module.cpp) that is
// loaded the first time one of them is needed. Qt's network library and what it brings
// (Kerberos, the proxy resolver, ...) then cost the program's start nothing: the main
// window listens for other copies, watches the simulated bus and checks for updates only
// after its first frame.
//
// The library is looked for beside the program (a build) and in lib/tkmobil beside the
// program's bin folder (an installation). Where it cannot be loaded, every call fails as
// a network without a connection would, and the reason is logged once.
//
// A socket works on the thread that made it, and its events arrive there. HTTP requests
// share one manager, which lives on the thread of the first request (the program's main
// thread: the update check); their events arrive on that thread.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

// A listening local socket's events: a client connected, or went away (its device is
// deleted once this returns to the event loop). Clients are this user's only.
struct LocalServerEvents {
    std::function<void(QIODevice *client)> connected;
    std::function<void(QIODevice *client)> disconnected;
};

// How an HTTP GET ended.
struct HttpAnswer {
    int status = 0;      // the HTTP status; 0 when there was no answer
    QUrl redirectTarget; // where a 3xx answer's Location points, resolved; else empty
    QString failure;     // why the transfer failed; empty when it did not
};

// The events of one HTTP GET. A redirect is followed only when redirected says so;
// finished comes once, last.
struct HttpGetEvents {
    std::function<void(const QByteArray &bytes)> received;
    std::function<void(qint64 received, qint64 total)> progress;
    std::function<bool(const QUrl &target)> redirected;
    std::function<void(const HttpAnswer &answer)> finished;
};

// One HTTP GET under way; destroying it ends the transfer without another event.
class HttpGet
{
public:
    virtual ~HttpGet() = default;
};

class NetworkAccess
{
public:
    virtual ~NetworkAccess() = default;

    // Listens at path, replacing a socket file left there; what stops listening is the
    // returned object. Null, with the reason in *error, when listening fails.
    virtual std::unique_ptr<QObject> listenLocal(const QString &path, LocalServerEvents events,
                                                 QString *error) = 0;
    // The connection to the socket at path, open for reading and writing; null when
    // nothing accepts it within timeoutMs.
    virtual std::unique_ptr<QIODevice> connectLocal(const QString &path, int timeoutMs) = 0;

    // A GET of url with the given user agent through the system's proxy settings, never
    // from a cache; it fails when no byte arrives for transferTimeoutMs.
    virtual std::unique_ptr<HttpGet> get(const QUrl &url, const QByteArray &userAgent,
                                         int transferTimeoutMs, HttpGetEvents events) = 0;
    // False only when the system knows that there is no network at all.
    virtual bool internetAvailable() = 0;
};

NetworkAccess &networkAccess();

// What networkAccess() is where the library cannot be loaded: every call fails as without a
// connection, a GET with reason once the event loop runs.
std::unique_ptr<NetworkAccess> unavailableNetworkAccess(const QString &reason);

// The library's one entry point.
extern "C" NetworkAccess *tkmobilNetworkAccess();
