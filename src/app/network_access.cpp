/*
 * Finds the network library on the first request and hands out its NetworkAccess. Each candidate
 * path is tried in turn with QLibrary, and the first one that resolves tkmobilNetworkAccess is
 * called for the object. When none resolves, the joined load errors become the reason held by a
 * single NoNetworkAccess that lives as long as the program. networkAccess() keeps the result in a
 * function-local static, so the search and its log line happen once.
 */
#include "app/network_access.h"

#include "app/app_log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QTimer>

namespace
{

const QString kLibraryName = QStringLiteral("tkmobil-network");

// A GET that fails once the caller's event loop runs, unless it was ended before.
class FailedGet : public HttpGet
{
public:
    FailedGet(const QString &reason, const HttpGetEvents &events)
    {
        // The zero-delay timer puts the failure on the caller's event loop, so finished never runs
        // inside get() itself. The lambda holds a copy of the shared flag rather than this object,
        // so it can tell when the FailedGet was destroyed first.
        QTimer::singleShot(0, [alive = m_alive, reason, events] {
            if (*alive && events.finished)
                events.finished(HttpAnswer{0, {}, reason});
        });
    }
    ~FailedGet() override { *m_alive = false; }

private:
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Where the library cannot be loaded: every call fails as without a connection.
class NoNetworkAccess : public NetworkAccess
{
public:
    explicit NoNetworkAccess(QString reason) : m_reason(std::move(reason)) {}

    std::unique_ptr<QObject> listenLocal(const QString &, LocalServerEvents,
                                         QString *error) override
    {
        if (error)
            *error = m_reason;
        return nullptr;
    }
    std::unique_ptr<QIODevice> connectLocal(const QString &, int) override { return nullptr; }
    std::unique_ptr<HttpGet> get(const QUrl &, const QByteArray &, int,
                                 HttpGetEvents events) override
    {
        return std::make_unique<FailedGet>(m_reason, events);
    }
    bool internetAvailable() override { return false; }

private:
    QString m_reason;
};

// The library beside the program (a build) or in lib/tkmobil beside its bin folder.
QStringList libraryCandidates()
{
    // applicationDirPath() needs a QCoreApplication. Without one, the folder comes from the
    // /proc/self/exe link instead.
    const QString programs = QCoreApplication::instance()
                                 ? QCoreApplication::applicationDirPath()
                                 : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QDir folder(programs);
    // Example: a program in /opt/tk/bin tries /opt/tk/bin/tkmobil-network first, then
    // /opt/tk/bin/../lib/tkmobil/tkmobil-network.
    return {folder.filePath(kLibraryName),
            folder.filePath(QStringLiteral("../lib/tkmobil/") + kLibraryName)};
}

NetworkAccess *loaded()
{
    QStringList failures;
    for (const QString &candidate : libraryCandidates()) {
        // Destroying a QLibrary does not unload its library, so the returned entry point and the
        // object it hands back stay valid after this loop.
        QLibrary library(candidate);
        if (auto entry =
                reinterpret_cast<NetworkAccess *(*)()>(library.resolve("tkmobilNetworkAccess"))) {
            qCInfo(lcApp) << "network library" << library.fileName();
            return entry();
        }
        failures << library.errorString();
    }
    const QString reason = QStringLiteral("The network library could not be loaded: %1")
                               .arg(failures.join(QStringLiteral("; ")));
    qCCritical(lcApp).noquote() << reason;
    // The fallback is static so that it outlives every reference handed out by networkAccess().
    static const std::unique_ptr<NetworkAccess> unavailable = unavailableNetworkAccess(reason);
    return unavailable.get();
}

} // namespace

std::unique_ptr<NetworkAccess> unavailableNetworkAccess(const QString &reason)
{
    return std::make_unique<NoNetworkAccess>(reason);
}

NetworkAccess &networkAccess()
{
    // Loaded once, by whichever thread asks first.
    static NetworkAccess *const access = loaded();
    return *access;
}
