/*
 * Runs the whole web update. check calls canCheck and then checkServerVersion. Its fetchAndOffer
 * verifies the version file's minisign signature, compares stamps and asks the user, and download
 * stores and hashes the package. deliver then either names the file or installs it through
 * PackageInstaller. Every network or installer wait runs in waitUntil's nested event loop, woken
 * by stateChanged from the transfer and installer handlers and from stop. m_running refuses a
 * second check inside those loops, and stopped, set by stop, ends the transfer waits.
 */
#include "update/web_update.h"

#include "app/dialog_service.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "update/package_install.h"
#include "update/private_download.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>

Q_LOGGING_CATEGORY(lcUpdate, "tk.update")

namespace
{

const QString kVersionFileName = QStringLiteral("tkmobil.ver");
const QString kSignatureSuffix = QStringLiteral(".minisig");
const QString kProgramTitle = QStringLiteral("Tarvesk Mobil Setup");

// A nested loop quit with this code was woken by the check itself; any other end means the
// application is quitting.
constexpr int kWoken = 1;

// Lines that are not minisign public keys are logged and dropped, so m_keys can end up empty,
// which canCheck then refuses.
QList<MinisignPublicKey> parseKeys(const QList<QByteArray> &lines)
{
    QList<MinisignPublicKey> keys;
    for (const QByteArray &line : lines) {
        if (const auto key = MinisignPublicKey::fromBase64(line))
            keys << *key;
        else
            qCWarning(lcUpdate) << "not a minisign public key, ignored:" << line;
    }
    return keys;
}

QString unverifiedText()
{
    return tk::tr("The update information could not be verified.");
}

} // namespace

// The first candidate that is not blank after trimming wins, with a slash appended so file names
// can be joined directly: " x/up " becomes "x/up/". All blank gives an empty string.
QString updateBaseUrl(std::initializer_list<QString> candidates)
{
    for (const QString &candidate : candidates) {
        const QString url = candidate.trimmed();
        if (!url.isEmpty())
            return url.endsWith(QLatin1Char('/')) ? url : url + QLatin1Char('/');
    }
    return {};
}

WebUpdateCheck::WebUpdateCheck(WebUpdateView &view, DialogService &dialogs,
                               WebUpdateSettings settings, QObject *parent)
    : QObject(parent), m_view(view), m_dialogs(dialogs), m_settings(std::move(settings)),
      m_keys(parseKeys(m_settings.trustedKeys)), m_versionTransfer(new HttpDownload(this)),
      m_packageTransfer(new HttpDownload(this)), m_installer(new PackageInstaller(this))
{
    // Both transfers share one timeout and report progress to the same view.
    for (HttpDownload *transfer : {m_versionTransfer, m_packageTransfer}) {
        transfer->setTransferTimeout(m_settings.transferTimeoutMs);
        connect(transfer, &HttpDownload::progress, this,
                [this](qint64 received, qint64 total) { m_view.setProgress(received, total); });
    }
    connect(m_versionTransfer, &HttpDownload::finished, this, &WebUpdateCheck::versionFileEnded);
    connect(m_packageTransfer, &HttpDownload::finished, this, &WebUpdateCheck::packageEnded);
    connect(m_installer, &PackageInstaller::finished, this, &WebUpdateCheck::stateChanged);
}

WebUpdateCheck::~WebUpdateCheck() = default;

bool WebUpdateCheck::isInternetAvailable() const
{
    return m_settings.internetAvailable();
}

void WebUpdateCheck::checkForProgramUpdate()
{
    check(Trigger::Automatic);
}

void WebUpdateCheck::checkOnRequest()
{
    check(Trigger::Requested);
}

// A call while a check runs, including one re-entering from a nested loop, is only logged.
// m_trigger is set before anything else, so refuse later knows whether the user asked.
void WebUpdateCheck::check(Trigger trigger)
{
    if (m_running) {
        qCInfo(lcUpdate) << "a check is already running";
        return;
    }
    m_trigger = trigger;
    if (!canCheck())
        return;
    m_running = true;
    m_quitting = false;
    m_packageFile.clear();
    // m_running is cleared on every return path and when an exception leaves.
    const auto notRunning = qScopeGuard([this] { m_running = false; });

    if (!checkServerVersion(kVersionFileName, m_settings.baseUrl, m_settings.programFolder,
                            kProgramTitle))
        return;
    const VersionInfo release = m_release;
    // Without a Version field, the release is named by its FileStamp.
    deliver(release.version.isEmpty() ? release.fileStamp : release.version);
}

// The three refusals are checked in order (no server, disallowed address, no key); each only sets
// a status line, without a dialog.
bool WebUpdateCheck::canCheck()
{
    if (!hasServer()) {
        qCInfo(lcUpdate) << "this build has no update server";
        m_view.setStatusLine(tk::tr("This build has no update server."));
        return false;
    }
    if (!isAllowedUpdateUrl(m_settings.baseUrl)) {
        qCWarning(lcUpdate) << "refused update address" << m_settings.baseUrl
                            << "(https, or http to this machine only)";
        m_view.setStatusLine(tk::tr("The update address is not https"));
        return false;
    }
    if (m_keys.isEmpty()) {
        qCWarning(lcUpdate) << "no key to verify a version file with: no update is offered";
        m_view.setStatusLine(tk::tr("No key to verify updates"));
        return false;
    }
    return true;
}

// stopped is set before the transfers are stopped, and stateChanged wakes any waitUntil, whose
// condition then sees it.
void WebUpdateCheck::stop()
{
    stopped = true;
    m_versionTransfer->stop();
    m_packageTransfer->stop();
    Q_EMIT stateChanged();
}

bool WebUpdateCheck::checkServerVersion(const QString &versionFileName, const QString &baseUrl,
                                        const QString &programFolder, const QString &title)
{
    // stopped, verfile and downloadfile are reset at each check, so a stop from the previous check
    // does not end this one.
    stopped = false;
    m_view.setProgramLine(tk::tr("Program: \"%s\"").replace(QStringLiteral("%s"), title));
    verfile = false;
    downloadfile = false;

    if (!isInternetAvailable()) {
        warn(tk::tr("No connection to internet"));
        return false;
    }
    // A TkError from fetching, the stamp check or the download becomes one generic warning; its
    // detail goes only to the log.
    try {
        return fetchAndOffer(versionFileName, baseUrl, programFolder, title);
    } catch (const TkError &e) {
        qCWarning(lcUpdate) << "check failed:" << e.message();
        warn(tk::tr("Exception on connecting to server"));
        return false;
    }
}

bool WebUpdateCheck::fetchAndOffer(const QString &versionFileName, const QString &baseUrl,
                                   const QString &programFolder, const QString &title)
{
    m_view.setStatusLine(tk::tr("Searching for information"));
    const auto verified = fetchVerifiedVersionFile(baseUrl + versionFileName);
    if (!verified)
        return false;

    const VersionInfo server = parseVersionFile(*verified);
    qCInfo(lcUpdate) << "server offers" << server.version << server.filename << server.fileStamp;
    // A file without a digit-only stamp offers nothing. A digit-only stamp that is no valid time
    // is thrown below and ends as the exception warning.
    if (!isStampText(server.fileStamp)) {
        m_view.setStatusLine(tk::tr("No update information available"));
        return false;
    }
    const QString installedStamp = readInstalledStamp(programFolder + versionFileName);
    const auto serverTime = stampToDateTime(server.fileStamp);
    if (!serverTime)
        throw TkError(QStringLiteral("invalid server stamp ") + server.fileStamp);
    // Equal stamps count as no update.
    if (*serverTime <= *stampToDateTime(installedStamp)) {
        m_view.setStatusLine(tk::tr("No update is needed"));
        return false;
    }
    QString why;
    // The package fields are checked only once the stamp shows a newer release, so an old file
    // with bad fields just reports no update.
    const auto package = releasePackage(server, &why);
    if (!package) {
        qCWarning(lcUpdate) << "the version file describes no package:" << why;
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
    // Kept only once the user agreed, so that check can name the version after a successful
    // download.
    m_release = server;
    return download(baseUrl + package->filename, *package);
}

std::optional<QByteArray> WebUpdateCheck::fetchVerifiedVersionFile(const QString &url)
{
    using Outcome = HttpDownload::Outcome;
    auto outcome = fetchIntoMemory(url, kVersionFileMaxBytes);
    m_settings.clock.wait(100);
    // A stop during the transfer ends quietly, without a status line or dialog.
    if (!outcome || stopped)
        return std::nullopt;
    // An error page or a file too large to be a version file holds no stamp.
    if (outcome == Outcome::ErrorStatus || outcome == Outcome::TooLarge) {
        m_view.setStatusLine(tk::tr("No update information available"));
        return std::nullopt;
    }
    if (outcome == Outcome::RedirectRefused) {
        qCWarning(lcUpdate) << m_versionTransfer->errorText();
        refuse(tk::tr("Redirect refused"), m_versionTransfer->errorText());
        return std::nullopt;
    }
    if (outcome != Outcome::Complete)
        throw TkError(m_versionTransfer->errorText());
    const QByteArray versionFile = m_versionTransfer->data();

    // The signature comes through the same transfer and replaces its data, which is why
    // versionFile was copied first.
    outcome = fetchIntoMemory(url + kSignatureSuffix, kMinisignSignatureMaxBytes);
    if (!outcome || stopped)
        return std::nullopt;
    // Only a failed transfer throws here. An error status, an oversized body or a refused redirect
    // for the signature becomes a Malformed verdict, so a missing signature is reported as
    // unverified.
    if (outcome == Outcome::Failed)
        throw TkError(m_versionTransfer->errorText());
    const MinisignVerdict verdict =
        outcome == Outcome::Complete
            ? verifyMinisign(versionFile, m_versionTransfer->data(), m_keys)
            : MinisignVerdict{MinisignVerdict::Result::Malformed,
                              QStringLiteral("no signature: ") + m_versionTransfer->errorText(),
                              {}};
    // Every verdict other than Valid shows the same text; the reason goes only to the log.
    if (!verdict.valid()) {
        qCWarning(lcUpdate) << "the version file is not believed:" << verdict.detail;
        refuse(tk::tr("Update information not verified"), unverifiedText());
        return std::nullopt;
    }
    qCInfo(lcUpdate) << "version file verified:" << verdict.detail << "trusted comment"
                     << verdict.trustedComment;
    return versionFile;
}

// The limit is set before each start because the one transfer serves files with different limits.
// The wait ends on stop or on an outcome, so nullopt only ever means stopped.
std::optional<HttpDownload::Outcome> WebUpdateCheck::fetchIntoMemory(const QString &url,
                                                                     qint64 maximum)
{
    m_versionTransfer->setMaximumSize(maximum);
    m_versionTransfer->start(QUrl(url));
    waitUntil([this] { return stopped || m_versionTransfer->outcome(); });
    if (stopped)
        return std::nullopt;
    return m_versionTransfer->outcome();
}

// The folder is prepared and emptied of earlier downloads before a new file is created; a TkError
// there becomes a warning, not an exception.
bool WebUpdateCheck::download(const QString &url, const ReleasePackage &package)
{
    using Outcome = HttpDownload::Outcome;
    m_view.showAndRaise();
    m_view.setStatusLine(tk::tr("Downloading update"));
    std::unique_ptr<QTemporaryFile> file;
    try {
        const PrivateDownloadFolder folder(m_settings.downloadFolder);
        folder.prepare();
        folder.removeFiles();
        file = folder.createFile(QStringLiteral(".deb"));
    } catch (const TkError &e) {
        qCWarning(lcUpdate) << "no file to download into:" << e.message();
        warn(e.message());
        return false;
    }
    // Until it has been checked the file removes itself, whichever way this ends.
    m_packageTransfer->setMaximumSize(package.size);
    m_packageTransfer->start(QUrl(url), file.get());
    m_settings.clock.wait(150);
    waitUntil([this] { return stopped || !m_packageTransfer->busy(); });
    if (stopped)
        return false;
    const auto outcome = m_packageTransfer->outcome();
    if (outcome == Outcome::RedirectRefused) {
        qCWarning(lcUpdate) << m_packageTransfer->errorText();
        warn(m_packageTransfer->errorText());
        return false;
    }
    // Error statuses and failures throw and end as the generic warning in checkServerVersion.
    if (outcome != Outcome::Complete && outcome != Outcome::TooLarge)
        throw TkError(m_packageTransfer->errorText());
    // On a mismatch the file keeps auto-removal and is deleted when file goes out of scope.
    if (outcome == Outcome::TooLarge || !receivedAsSigned(*file, package)) {
        downloadfile = false;
        qCWarning(lcUpdate) << "the package is not the one the version file describes:"
                            << m_packageTransfer->errorText();
        warn(tk::tr("The downloaded update does not match its signed description and was "
                    "deleted."));
        return false;
    }
    // Only now does the file outlive this function; m_packageFile names it for deliver and
    // install.
    file->setAutoRemove(false);
    m_packageFile = file->fileName();
    qCInfo(lcUpdate) << "package verified:" << m_packageFile;
    return true;
}

// flush pushes buffered bytes out so size() counts them, and seek(0) rewinds so the hash reads
// from the start. toHex yields lower case, matching the lower-cased sha256 of releasePackage.
bool WebUpdateCheck::receivedAsSigned(QFileDevice &file, const ReleasePackage &package)
{
    // The very file that will be installed is read back, through the handle that wrote it.
    if (!file.flush() || file.size() != package.size || !file.seek(0)) {
        qCWarning(lcUpdate) << "received" << file.size() << "bytes, signed" << package.size;
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || hash.result().toHex() != package.sha256) {
        qCWarning(lcUpdate) << "SHA-256" << hash.result().toHex() << "signed" << package.sha256;
        return false;
    }
    return true;
}

// When the program was not installed from the package, the verified file is only pointed out.
// Otherwise the user is asked, and without pkexec a sudo command line for the same file is shown.
void WebUpdateCheck::deliver(const QString &version)
{
    const QString file = QDir::toNativeSeparators(m_packageFile);
    if (!m_settings.runsFromPackage) {
        m_view.setStatusLine(tk::tr("Update downloaded and verified"));
        inform(tk::tr("Version %1 has been downloaded and verified. It lies in:\n%2")
                   .arg(version, file));
        return;
    }
    const int answer = m_dialogs.showMessage(
        MessageKind::Confirmation,
        tk::tr("Install version %1 now? The system asks for an administrator's password.")
            .arg(version),
        mbYes | mbNo, MessagePlacement::CentredOnActiveWindow);
    if (answer != mbYes) {
        m_view.setStatusLine(tk::tr("Update available"));
        return;
    }
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        qCWarning(lcUpdate) << "pkexec is missing";
        inform(tk::tr("pkexec is not installed. To install the update, run:\n%1")
                   .arg(aptInstallCommandLine(m_packageFile)));
        return;
    }
    install(pkexec, version);
}

// The wait has no stopped condition, so it lasts until the installer ends even while the
// application quits, which waitUntil handles without a nested loop.
void WebUpdateCheck::install(const QString &pkexec, const QString &version)
{
    m_view.setStatusLine(tk::tr("Installing update"));
    if (!m_installer->start(pkexec, m_packageFile)) {
        warn(tk::tr("The installer could not be started: %1").arg(m_installer->errorText()));
        return;
    }
    waitUntil([this] { return !m_installer->running(); });
    switch (m_installer->exitCode()) {
    case 0:
        // The package is removed only after a successful install; after any other exit code it
        // stays in the download folder.
        QFile::remove(m_packageFile);
        m_view.setStatusLine(tk::tr("Update installed"));
        if (m_dialogs.showMessage(
                MessageKind::Confirmation,
                tk::tr("Version %1 has been installed. Restart the program now?").arg(version),
                mbYes | mbNo, MessagePlacement::CentredOnActiveWindow) == mbYes &&
            !m_settings.restartProgram())
            warn(tk::tr("The program could not be restarted. Please start it again."));
        return;
    case PackageInstaller::kDismissed:
        m_view.setStatusLine(tk::tr("Installation cancelled"));
        warn(tk::tr("The installation was cancelled."));
        return;
    case PackageInstaller::kNotAuthorized:
        m_view.setStatusLine(tk::tr("Installation not allowed"));
        warn(tk::tr("The system did not allow the installation."));
        return;
    // A crash arrives here as -1, reported with the installer's last eight output lines.
    default:
        m_view.setStatusLine(tk::tr("Installation failed"));
        warn(tk::tr("The installation failed (exit code %1):\n%2")
                 .arg(QString::number(m_installer->exitCode()), m_installer->outputTail()));
    }
}

// Each round builds a new loop that only stateChanged ends with kWoken, then tests done again.
void WebUpdateCheck::waitUntil(const std::function<bool()> &done)
{
    while (!done()) {
        // A quitting application ends every nested loop at once; what is still awaited
        // (a running installer) is waited for without one.
        if (m_quitting) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        QEventLoop loop;
        connect(this, &WebUpdateCheck::stateChanged, &loop, [&loop] { loop.exit(kWoken); });
        // Any other exit code means the application is ending the loops; from then on m_quitting
        // is set, stop is called once, and later rounds wait with processEvents.
        if (loop.exec() != kWoken) {
            qCInfo(lcUpdate) << "the application is quitting";
            m_quitting = true;
            stop();
        }
    }
}

void WebUpdateCheck::warn(const QString &text)
{
    m_dialogs.showMessage(MessageKind::Warning, text, mbOK);
}

void WebUpdateCheck::inform(const QString &text)
{
    m_dialogs.showMessage(MessageKind::Information, text, mbOK,
                          MessagePlacement::CentredOnActiveWindow);
}

// An automatic check only changes the status line; a dialog appears only for a check the user
// requested.
void WebUpdateCheck::refuse(const QString &status, const QString &message)
{
    m_view.setStatusLine(status);
    if (m_trigger == Trigger::Requested)
        warn(message);
}

void WebUpdateCheck::versionFileEnded(HttpDownload::Outcome outcome)
{
    // Records whether the last version transfer completed; the signal wakes any waiting loop.
    verfile = outcome == HttpDownload::Outcome::Complete;
    Q_EMIT stateChanged();
}

void WebUpdateCheck::packageEnded(HttpDownload::Outcome outcome)
{
    // Records whether the package transfer completed, and wakes the download's wait.
    downloadfile = outcome == HttpDownload::Outcome::Complete;
    Q_EMIT stateChanged();
}
