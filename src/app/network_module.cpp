// The network library (network_access.h): local sockets and HTTP on Qt Network, loaded by
// the program when first needed. It uses Qt alone, nothing of the program, so that the
// program need not export anything to it.
#include "app/network_access.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace
{

Q_LOGGING_CATEGORY(lcNetwork, "tk.network")

constexpr int kMaximumRedirects = 5;

// The system's proxy settings for this library's requests only, without changing the
// application's.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

// Ends its transfer when destroyed; no event of it arrives after that.
class QtHttpGet : public HttpGet
{
public:
    QtHttpGet(QNetworkReply *reply, std::shared_ptr<bool> alive)
        : m_reply(reply), m_alive(std::move(alive))
    {
    }
    ~QtHttpGet() override
    {
        *m_alive = false;
        m_reply->disconnect();
        m_reply->abort();
        m_reply->deleteLater();
    }

private:
    QNetworkReply *m_reply;
    std::shared_ptr<bool> m_alive;
};

HttpAnswer answerOf(QNetworkReply *reply)
{
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt offers no redirect to a scheme it cannot fetch; such a redirect ends here.
    const QByteArray location = reply->rawHeader("Location");
    if (answer.status >= 300 && answer.status <= 399 && !location.isEmpty())
        answer.redirectTarget = reply->url().resolved(QUrl::fromEncoded(location));
    if (reply->error() != QNetworkReply::NoError)
        answer.failure = reply->errorString();
    return answer;
}

class QtNetworkAccess : public NetworkAccess
{
public:
    std::unique_ptr<QObject> listenLocal(const QString &path, LocalServerEvents events,
                                         QString *error) override
    {
        QLocalServer::removeServer(path);
        auto server = std::make_unique<QLocalServer>();
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (!server->listen(path)) {
            if (error)
                *error = server->errorString();
            return nullptr;
        }
        QLocalServer *listening = server.get();
        QObject::connect(listening, &QLocalServer::newConnection, listening, [listening, events] {
            while (QLocalSocket *client = listening->nextPendingConnection()) {
                QObject::connect(client, &QLocalSocket::disconnected, listening, [client, events] {
                    if (events.disconnected)
                        events.disconnected(client);
                    client->deleteLater();
                });
                if (events.connected)
                    events.connected(client);
            }
        });
        return server;
    }

    std::unique_ptr<QIODevice> connectLocal(const QString &path, int timeoutMs) override
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        if (!socket->waitForConnected(timeoutMs))
            return nullptr;
        return socket;
    }

    std::unique_ptr<HttpGet> get(const QUrl &url, const QByteArray &userAgent,
                                 int transferTimeoutMs, HttpGetEvents events) override
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        // Proxies on the way must not hand out a stale copy either.
        request.setRawHeader("Cache-Control", "no-cache");
        request.setTransferTimeout(transferTimeoutMs);
        // Every redirect is put to events.redirected before it is followed.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaximumRedirects);

        QNetworkReply *reply = manager().get(request);
        auto alive = std::make_shared<bool>(true);
        auto shared = std::make_shared<HttpGetEvents>(std::move(events));
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reply, shared] { shared->received(reply->readAll()); });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [shared](qint64 r, qint64 t) { shared->progress(r, t); });
        QObject::connect(reply, &QNetworkReply::redirected, reply,
                         [reply, shared](const QUrl &target) {
                             if (shared->redirected(target))
                                 Q_EMIT reply->redirectAllowed();
                         });
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, shared, alive] {
            const QByteArray rest = reply->readAll();
            if (!rest.isEmpty())
                shared->received(rest);
            // What arrived last may already have ended the transfer.
            if (*alive)
                shared->finished(answerOf(reply));
        });
        return std::make_unique<QtHttpGet>(reply, alive);
    }

    bool internetAvailable() override
    {
        static const bool loaded = [] {
            const bool ok = QNetworkInformation::loadDefaultBackend();
            qCInfo(lcNetwork) << "network information back end" << (ok ? "loaded" : "unavailable");
            return ok;
        }();
        const QNetworkInformation *info = QNetworkInformation::instance();
        if (!loaded || !info)
            return true;
        // A local or site network may still reach a download server a technician points us to.
        return info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

private:
    // One manager for every request, living as long as the application.
    QNetworkAccessManager &manager()
    {
        if (!m_manager) {
            m_manager = new QNetworkAccessManager(QCoreApplication::instance());
            m_manager->setProxyFactory(new SystemProxyFactory);
        }
        return *m_manager;
    }

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace

extern "C" Q_DECL_EXPORT NetworkAccess *tkmobilNetworkAccess()
{
    static QtNetworkAccess access;
    return &access;
}
