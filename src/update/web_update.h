// The program's update from the maker's download directory: fetch the version file,
// compare its release stamp with the installed one, and when the server's is later and the
// user agrees, download the setup program, start it and end the program.
//
// CheckAutoUpdate:
//   0. no update server in this build: status "This build has no update server.", end
//   1. reserve a unique temporary name "TKMobil.exe.XXXXXX"; the setup goes to it + ".exe"
//   2. CheckServerVersion; stop when it gives false
//   3. wait (nested event loop) until the setup is received or the check is stopped
//   4. setup file present and not stopped: confirmation "Download with success." /
//      "Application will be closed now" centred on the active window, start the setup
//      without arguments, end the program
// CheckServerVersion:
//   1. clear the flags, program line "Program: "<title>""
//   2. no connection: warning "No connection to internet"
//   3. "Searching for information", GET <base>tkmobil.ver into "tkmobil.ver.XXXXXX"
//   4. wait until received, failed or stopped, then 100 ms
//   5. stopped: end silently
//   6-7. FileStamp empty or not all digits, the file over 64 KiB, or an HTTP error
//      status instead of the file: "No update information available"
//   8-10. installed stamp from tkmobil.ver in the program folder, else 000101010101
//   11. server stamp strictly later: ask; Yes: show the window, "Downloading update",
//      GET <base><Filename> into the setup target, wait until it ends or is stopped,
//      check its SHA256 when the version file gives one; No: "Update available";
//      otherwise "No update is needed"
//   12. any failure in 3-11 (bad server stamp, failed transfer, wrong checksum):
//      warning "Exception on connecting to server"
// A temporary name that cannot be reserved ends the check with a warning naming the folder.
// Transfers fail after 30 s without a byte. Every wait also ends when the check is stopped
// (Close, stop()) or the application is asked to quit. Temporary files are removed except
// a completely received setup program that is started.
#pragma once

#include "app/clock.h"
#include "update/http_download.h"

#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>

class DialogService;
class ConfigStore;
class QNetworkAccessManager;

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
    QString baseUrl;       // the download directory, ending with "/"
    QString programFolder; // where the installed tkmobil.ver lies, ending with a separator
    QString tempFolder;    // where the downloads go
    int transferTimeoutMs = HttpDownload::kDefaultTransferTimeoutMs;
    std::function<bool()> internetAvailable;
    // Starts the program without arguments and without waiting; false when it could not.
    std::function<bool(const QString &program)> startProgram;
    std::function<void()> endProgram;
    // The short fixed waits after a transfer starts or ends.
    Clock clock = Clock::steady();

    // The running program's: base URL from $TKMOBIL_UPDATE_URL, else Config.ini
    // ([Application] UpdateURL), else the build's TK_UPDATE_URL; the installed version file
    // in its resource folder, the system's temporary folder, the system's network
    // information (none asked for a server on this machine), a detached process and
    // QCoreApplication::quit().
    static WebUpdateSettings forProgram(const ConfigStore &config);
};

// The first non-blank of the candidate URLs, with "/" added when it lacks one; empty when
// all are blank: then there is no update server.
QString updateBaseUrl(std::initializer_list<QString> candidates);
// A server on this machine (loopback address or "localhost").
bool isLocalServer(const QString &baseUrl);

class WebUpdateCheck : public QObject
{
    Q_OBJECT

public:
    WebUpdateCheck(WebUpdateView &view, DialogService &dialogs, WebUpdateSettings settings,
                   QObject *parent = nullptr);
    ~WebUpdateCheck() override;

    // Returns when the check and any accepted download have ended. A call while a check
    // runs returns at once: both would share the transfers.
    void CheckAutoUpdate();
    // Ends the running check without a message: stops both transfers, ends every wait.
    void stop();

    bool running() const { return m_running; }
    // Without one, a check only says so on the status line.
    bool hasServer() const { return !m_settings.baseUrl.isEmpty(); }
    bool InternetAvailable() const;

    bool verfile = false;      // the version file has been received
    bool downloadfile = false; // the setup program has been received
    bool stopped = false;      // the check was stopped

Q_SIGNALS:
    // Emitted whenever a flag changes or a transfer ends; wakes the waits.
    void stateChanged();

private:
    bool CheckServerVersion(const QString &versionFileName, const QString &baseUrl,
                            const QString &programFolder, const QString &setupTarget,
                            const QString &title);
    bool fetchAndOffer(const QString &versionFileName, const QString &baseUrl,
                       const QString &programFolder, const QString &setupTarget,
                       const QString &title);
    bool download(const QString &url, const QString &target, const QString &sha256);
    void startSetup(const QString &setupTarget);
    QString reserveTempName(const QString &prefix) const;
    void waitUntil(const std::function<bool()> &done);
    void warn(const QString &text);
    void versionFileEnded(HttpDownload::Outcome outcome);
    void setupEnded(HttpDownload::Outcome outcome);

    WebUpdateView &m_view;
    DialogService &m_dialogs;
    WebUpdateSettings m_settings;
    QNetworkAccessManager *m_network;
    HttpDownload *m_versionTransfer;
    HttpDownload *m_setupTransfer;
    bool m_running = false;
};
