#include "app/single_instance.h"

#include "app/app_log.h"
#include "app/network_access.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace
{

const QByteArray kRaiseRequest = "raise\n";

QString keyFor(const QString &programPath)
{
    const QString path = QFileInfo(programPath).absoluteFilePath().toLower();
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("tkmobil-") + QString::fromLatin1(hash.toHex().left(16));
}

QString runtimeFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString &programPath, QObject *parent)
    : QObject(parent), m_key(keyFor(programPath)), m_folder(runtimeFolder())
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(Listen when)
{
    m_lock = std::make_unique<QLockFile>(QDir(m_folder).filePath(m_key + ".lock"));
    // Never stale by age: the first copy may run for days. A crashed copy is still
    // recognised, because the process named in the lock file is gone.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (when == Listen::Now)
            listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        // No lock can be made here at all: rather run than refuse to start.
        qCWarning(lcApp) << "single-instance lock unavailable in" << m_folder;
        return true;
    }
    askFirstCopyToRaise();
    return false;
}

void SingleInstance::listen()
{
    if (m_server || !m_lock || !m_lock->isLocked())
        return;
    const QString name = QDir(m_folder).filePath(m_key + ".socket");
    // Holding the lock, any socket file left is a crashed copy's; listening replaces it.
    LocalServerEvents events;
    events.connected = [this](QIODevice *socket) {
        connect(socket, &QIODevice::readyRead, this, [this, socket] {
            if (socket->readAll().startsWith(kRaiseRequest.trimmed()))
                Q_EMIT raiseRequested();
            socket->close();
        });
    };
    QString error;
    m_server = networkAccess().listenLocal(name, std::move(events), &error);
    if (!m_server)
        qCWarning(lcApp) << "cannot listen for other copies:" << error;
}

void SingleInstance::askFirstCopyToRaise()
{
    const QString name = QDir(m_folder).filePath(m_key + ".socket");
    // The first copy may hold the lock but not listen yet: try again for a while.
    const QDeadlineTimer deadline(kConnectTimeoutMs);
    while (!deadline.hasExpired()) {
        if (const std::unique_ptr<QIODevice> socket = networkAccess().connectLocal(name, 200)) {
            socket->write(kRaiseRequest);
            socket->waitForBytesWritten(500);
            socket->close();
            return;
        }
        QThread::msleep(50);
    }
    qCWarning(lcApp) << "the running copy did not answer";
}
