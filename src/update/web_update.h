// The program's update from the maker's download directory: fetch the version file and its
// signature, believe it only when a trusted key signed it, compare its release stamp with
// the installed one, and when the server's is later and the user agrees, download the
// package into a private folder, check it against the signed size and SHA-256, and install
// it with pkexec apt-get (a program started from a build tree only says where it lies).
//
// A check, automatic (checkForProgramUpdate) or asked for (checkOnRequest):
//   0. no update server: status "This build has no update server."; an address that is
//      neither https nor http to this machine, or no key to verify with: the status line
//      and the log say so and nothing is asked for
//   1. clear the flags, program line "Program: "<title>""; no connection: warning
//   2. "Searching for information", GET <base>tkmobil.ver into memory (64 KiB at most),
//      wait until received, failed or stopped, then 100 ms; stopped: end silently; an
//      HTTP error status or an oversized file: "No update information available"
//   3. GET <base>tkmobil.ver.minisig (16 KiB at most) and verify it with the trusted keys;
//      missing, malformed, another key's or not matching: the status line and the log
//      say so, and in a check asked for the warning "The update information could not be
//      verified."; nothing more is downloaded. A redirect to plain http or another scheme
//      is refused the same way
//   4. from the verified file only: FileStamp empty or not digits: "No update information
//      available"; no valid time: warning "Exception on connecting to server"
//   5. installed stamp from tkmobil.ver in the program folder, else 000101010101; the
//      server's not strictly later: "No update is needed"
//   6. Filename, Size and SHA256 no package description: "No update information available"
//   7. ask; No: "Update available"; Yes: show the window, "Downloading update", GET
//      <base><Filename> into a new file of the private folder; the transfer stops as soon
//      as it passes Size; a size or SHA-256 that differs, or a refused redirect, removes
//      the file with a warning that says so
//   8. started from a build tree: a message names the version and the verified file
//   9. installed from the package: ask to install; pkexec missing: a message with the
//      command to type; else "pkexec apt-get install -y <file>" and wait for it; success:
//      the file is removed and a restart offered; failure: a warning with its last lines
//   A transfer that fails otherwise (no answer, broken connection, 30 s without a byte)
//   ends the check with the warning "Exception on connecting to server".
// Every wait also ends when the check is stopped (Close, stop()) or the application is
// asked to quit, except the wait for a running installer: apt runs as root and is left to
// finish. Partial and refused downloads are removed.
#pragma once

#include "app/clock.h"
#include "update/http_download.h"
#include "update/minisign_signature.h"
#include "update/update_transport.h"
#include "update/version_file.h"

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>

class DialogService;
class ConfigStore;
class PackageInstaller;
class QFileDevice;

// The window as the check sees it.
class WebUpdateView
{
public:
    virtual ~WebUpdateView() = default;
    virtual void setProgramLine(const QString &text) = 0;
    // Shown at once, even while the check keeps the event loop away.
    virtual void setStatusLine(const QString &text) = 0;
    virtual void setProgress(qint64 received, qint64 total) = 0;
    virtual void showAndRaise() = 0;
};

struct WebUpdateSettings {
    QString baseUrl; // the download directory, ending with "/"
    // Base64 lines of the minisign public keys whose signature is believed.
    QList<QByteArray> trustedKeys;
    QString programFolder;  // where the installed tkmobil.ver lies, ending with a separator
    QString downloadFolder; // the private folder the package is received into
    // Installed from the package (else started from a build tree: nothing is installed).
    bool runsFromPackage = false;
    int transferTimeoutMs = HttpDownload::kDefaultTransferTimeoutMs;
    std::function<bool()> internetAvailable;
    // Has a new copy of the program start once this one has ended, and ends this one;
    // false when it could not.
    std::function<bool()> restartProgram;
    // The short fixed waits after a transfer starts or ends.
    Clock clock = Clock::steady();

    // The running program's: base URL from $TKMOBIL_UPDATE_URL, else Config.ini
    // ([Application] UpdateURL), else the build's TK_UPDATE_URL; the build's key
    // TK_UPDATE_PUBKEY and, for a server on this machine, $TKMOBIL_UPDATE_PUBKEY; the
    // installed version file in its resource folder, the private folder in the user's
    // cache, whether dpkg lists the program as the package's, the system's network
    // information (none asked for a server on this machine).
    static WebUpdateSettings forProgram(const ConfigStore &config);
};

// The first non-blank of the candidate URLs, with "/" added when it lacks one; empty when
// all are blank: then there is no update server.
QString updateBaseUrl(std::initializer_list<QString> candidates);

class WebUpdateCheck : public QObject
{
    Q_OBJECT

public:
    WebUpdateCheck(WebUpdateView &view, DialogService &dialogs, WebUpdateSettings settings,
                   QObject *parent = nullptr);
    ~WebUpdateCheck() override;

    // The check at start-up. Returns when it and any accepted download or installation
    // have ended. A call while a check runs returns at once: both would share the transfers.
    void checkForProgramUpdate();
    // The check the user asked for: as the automatic one, but a version file that cannot
    // be verified is also reported in a message.
    void checkOnRequest();
    // Ends the running check without a message: stops the transfers, ends every wait.
    void stop();

    bool running() const { return m_running; }
    // Without one, a check only says so on the status line.
    bool hasServer() const { return !m_settings.baseUrl.isEmpty(); }
    bool isInternetAvailable() const;

    bool verfile = false;      // the version file has been received
    bool downloadfile = false; // the package has been received
    bool stopped = false;      // the check was stopped

Q_SIGNALS:
    // Emitted whenever a flag changes or a transfer ends; wakes the waits.
    void stateChanged();

private:
    enum class Trigger { Automatic, Requested };

    void check(Trigger trigger);
    bool canCheck();
    bool checkServerVersion(const QString &versionFileName, const QString &baseUrl,
                            const QString &programFolder, const QString &title);
    bool fetchAndOffer(const QString &versionFileName, const QString &baseUrl,
                       const QString &programFolder, const QString &title);
    std::optional<QByteArray> fetchVerifiedVersionFile(const QString &url);
    std::optional<HttpDownload::Outcome> fetchIntoMemory(const QString &url, qint64 maximum);
    bool download(const QString &url, const ReleasePackage &package);
    bool receivedAsSigned(QFileDevice &file, const ReleasePackage &package);
    void deliver(const QString &version);
    void install(const QString &pkexec, const QString &version);
    void waitUntil(const std::function<bool()> &done);
    void warn(const QString &text);
    void inform(const QString &text);
    // The status line says it; a message too when the user asked for the check.
    void refuse(const QString &status, const QString &message);
    void versionFileEnded(HttpDownload::Outcome outcome);
    void packageEnded(HttpDownload::Outcome outcome);

    WebUpdateView &m_view;
    DialogService &m_dialogs;
    WebUpdateSettings m_settings;
    QList<MinisignPublicKey> m_keys;
    HttpDownload *m_versionTransfer; // the version file, then its signature
    HttpDownload *m_packageTransfer;
    PackageInstaller *m_installer;
    Trigger m_trigger = Trigger::Automatic;
    VersionInfo m_release; // the verified version file of the download
    QString m_packageFile; // the verified package of this check
    bool m_running = false;
    bool m_quitting = false;
};
