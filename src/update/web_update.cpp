#include "update/web_update.h"

#include "app/dialog_service.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "update/version_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcUpdate, "tk.update")

namespace
{

const QString kVersionFileName = QStringLiteral("tkmobil.ver");
const QString kProgramTitle = QStringLiteral("Tarvesk Mobil Setup");
const QString kSetupPrefix = QStringLiteral("TKMobil.exe");

// A nested loop quit with this code was woken by the check itself; any other end means the
// application is quitting.
constexpr int kWoken = 1;

// The system's proxy settings for this manager only, without changing the application's.
class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        return systemProxyForQuery(query);
    }
};

bool sha256Matches(const QString &filePath, const QString &expected)
{
    static const QRegularExpression kHex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!kHex.match(expected).hasMatch())
        return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) && hash.result().toHex() == expected.toLower().toLatin1();
}

} // namespace

QString updateBaseUrl(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        const QString url = candidate.trimmed();
        if (!url.isEmpty())
            return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
    }
    return {};
}

bool isLocalServer(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

WebUpdateCheck::WebUpdateCheck(WebUpdateView &view, DialogService &dialogs,
                               WebUpdateSettings settings, QObject *parent)
    : QObject(parent), m_view(view), m_dialogs(dialogs), m_settings(std::move(settings)),
      m_network(new QNetworkAccessManager(this)),
      m_versionTransfer(new HttpDownload(*m_network, this)),
      m_setupTransfer(new HttpDownload(*m_network, this))
{
    m_network->setProxyFactory(new SystemProxyFactory);
    m_versionTransfer->setMaximumSize(kVersionFileMaxBytes);
    for (HttpDownload *transfer : {m_versionTransfer, m_setupTransfer}) {
        transfer->setTransferTimeout(m_settings.transferTimeoutMs);
        connect(transfer, &HttpDownload::progress, this,
                [this](qint64 received, qint64 total) { m_view.setProgress(received, total); });
    }
    connect(m_versionTransfer, &HttpDownload::finished, this, &WebUpdateCheck::versionFileEnded);
    connect(m_setupTransfer, &HttpDownload::finished, this, &WebUpdateCheck::setupEnded);
}

WebUpdateCheck::~WebUpdateCheck() = default;

bool WebUpdateCheck::InternetAvailable() const
{
    return m_settings.internetAvailable();
}

void WebUpdateCheck::CheckAutoUpdate()
{
    if (m_running) {
        qCInfo(lcUpdate) << "a check is already running";
        return;
    }
    if (!hasServer()) {
        qCInfo(lcUpdate) << "this build has no update server";
        m_view.setStatusLine(tk::tr("This build has no update server."));
        return;
    }
    m_running = true;
    const auto notRunning = qScopeGuard([this] { m_running = false; });
    QString reserved;
    try {
        reserved = reserveTempName(kSetupPrefix);
    } catch (const TkError &e) {
        warn(e.message());
        return;
    }
    const auto removeReserved = qScopeGuard([&reserved] { QFile::remove(reserved); });
    const QString setupTarget = reserved + QStringLiteral(".exe");

    if (!CheckServerVersion(kVersionFileName, m_settings.baseUrl, m_settings.programFolder,
                            setupTarget, kProgramTitle))
        return;
    waitUntil([this] { return downloadfile || stopped; });
    if (!QFileInfo(setupTarget).isFile() || stopped)
        return;
    m_dialogs.showMessage(MessageKind::Confirmation,
                          tk::tr("Download with success.") + QLatin1Char('\r') +
                              tk::tr("Application will be closed now"),
                          mbOK, MessagePlacement::CentredOnActiveWindow);
    startSetup(setupTarget);
}

void WebUpdateCheck::stop()
{
    stopped = true;
    m_versionTransfer->stop();
    m_setupTransfer->stop();
    Q_EMIT stateChanged();
}

bool WebUpdateCheck::CheckServerVersion(const QString &versionFileName, const QString &baseUrl,
                                        const QString &programFolder, const QString &setupTarget,
                                        const QString &title)
{
    stopped = false;
    m_view.setProgramLine(tk::tr("Program: \"%s\"").replace(QStringLiteral("%s"), title));
    verfile = false;
    downloadfile = false;

    if (!InternetAvailable()) {
        warn(tk::tr("No connection to internet"));
        return false;
    }
    try {
        return fetchAndOffer(versionFileName, baseUrl, programFolder, setupTarget, title);
    } catch (const TkError &e) {
        qCWarning(lcUpdate) << "check failed:" << e.message();
        warn(tk::tr("Exception on connecting to server"));
        return false;
    }
}

bool WebUpdateCheck::fetchAndOffer(const QString &versionFileName, const QString &baseUrl,
                                   const QString &programFolder, const QString &setupTarget,
                                   const QString &title)
{
    m_view.setStatusLine(tk::tr("Searching for information"));
    const QString versionCopy = reserveTempName(versionFileName);
    // The copy is read once below; nothing needs it after this check.
    const auto removeCopy = qScopeGuard([&versionCopy] { QFile::remove(versionCopy); });
    m_versionTransfer->start(QUrl(baseUrl + versionFileName), versionCopy);
    waitUntil([this] { return verfile || stopped || m_versionTransfer->outcome(); });
    m_settings.clock.wait(100);
    if (m_setupTransfer->busy() || stopped)
        return false;
    // An error page or a file too large to be a version file holds no stamp.
    if (m_versionTransfer->outcome() == HttpDownload::Outcome::TooLarge ||
        m_versionTransfer->outcome() == HttpDownload::Outcome::ErrorStatus) {
        m_view.setStatusLine(tk::tr("No update information available"));
        return false;
    }
    if (!verfile)
        throw TkError(m_versionTransfer->errorText());

    const VersionInfo server = readVersionFile(versionCopy);
    qCInfo(lcUpdate) << "server offers" << server.version << server.filename << server.fileStamp;
    if (!isStampText(server.fileStamp)) {
        m_view.setStatusLine(tk::tr("No update information available"));
        return false;
    }
    const QString installedStamp = readInstalledStamp(programFolder + versionFileName);
    const auto serverTime = stampToDateTime(server.fileStamp);
    if (!serverTime)
        throw TkError(QStringLiteral("invalid server stamp ") + server.fileStamp);
    if (*serverTime <= *stampToDateTime(installedStamp)) {
        m_view.setStatusLine(tk::tr("No update is needed"));
        return false;
    }
    // Without a file name the URL would name the directory itself.
    if (server.filename.isEmpty()) {
        m_view.setStatusLine(tk::tr("No update information available"));
        return false;
    }
    const int answer = m_dialogs.showMessage(
        MessageKind::Information,
        tk::tr("Update of \"%s\" available. Start download?").replace(QStringLiteral("%s"), title),
        mbYes | mbNo);
    if (answer != mbYes) {
        m_view.setStatusLine(tk::tr("Update available"));
        return false;
    }
    return download(baseUrl + server.filename, setupTarget, server.sha256);
}

bool WebUpdateCheck::download(const QString &url, const QString &target, const QString &sha256)
{
    m_view.showAndRaise();
    m_view.setStatusLine(tk::tr("Downloading update"));
    m_setupTransfer->start(QUrl(url), target);
    m_settings.clock.wait(150);
    waitUntil([this] { return stopped || !m_setupTransfer->busy(); });
    if (stopped)
        return true;
    if (!downloadfile)
        throw TkError(m_setupTransfer->errorText());
    if (!sha256.isEmpty() && !sha256Matches(target, sha256)) {
        QFile::remove(target);
        throw TkError(QStringLiteral("the setup program does not have the SHA-256 ") + sha256);
    }
    return true;
}

void WebUpdateCheck::startSetup(const QString &setupTarget)
{
    QFile::setPermissions(setupTarget, QFile::permissions(setupTarget) | QFile::ExeOwner);
    qCInfo(lcUpdate) << "starting" << setupTarget;
    if (!m_settings.startProgram(setupTarget)) {
        // Ending now would leave the user with neither the old program nor the new one.
        QFile::remove(setupTarget);
        warn(tk::tr("The setup program could not be started."));
        return;
    }
    m_settings.endProgram();
}

QString WebUpdateCheck::reserveTempName(const QString &prefix) const
{
    QTemporaryFile file(QDir(m_settings.tempFolder).filePath(prefix + QStringLiteral(".XXXXXX")));
    file.setAutoRemove(false);
    if (!file.open())
        throw TkError(
            tk::tr("No temporary file can be created in %1: %2")
                .arg(QDir::toNativeSeparators(m_settings.tempFolder), file.errorString()));
    return file.fileName();
}

void WebUpdateCheck::waitUntil(const std::function<bool()> &done)
{
    while (!done()) {
        QEventLoop loop;
        connect(this, &WebUpdateCheck::stateChanged, &loop, [&loop] { loop.exit(kWoken); });
        if (loop.exec() != kWoken) {
            qCInfo(lcUpdate) << "the application is quitting";
            stop();
        }
    }
}

void WebUpdateCheck::warn(const QString &text)
{
    m_dialogs.showMessage(MessageKind::Warning, text, mbOK);
}

void WebUpdateCheck::versionFileEnded(HttpDownload::Outcome outcome)
{
    verfile = outcome == HttpDownload::Outcome::Complete;
    Q_EMIT stateChanged();
}

void WebUpdateCheck::setupEnded(HttpDownload::Outcome outcome)
{
    downloadfile = outcome == HttpDownload::Outcome::Complete;
    Q_EMIT stateChanged();
}
