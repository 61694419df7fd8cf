// Shared pieces of the update tests: a dialog service that answers from a script, a view
// that records what the window would show, and a fixture with a local server, a program
// folder, a private download folder and a trusted minisign key pair of its own.
#pragma once

#include "app/dialog_service.h"
#include "update/local_http_server.h"
#include "update/minisign_keys.h"
#include "update/web_update.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

struct ScriptedDialogs : DialogService {
    struct Shown {
        MessageKind kind;
        QString text;
        int buttons;
        MessagePlacement placement;
    };
    // Records every message. One without a Yes button gets mbOK and uses no scripted answer, while
    // a question takes the next entry of answers, or answer once that list is empty.
    int showMessage(MessageKind kind, const QString &text, int buttons,
                    MessagePlacement placement) override
    {
        shown.append({kind, text, buttons, placement});
        if (!(buttons & mbYes))
            return mbOK;
        return answers.isEmpty() ? answer : answers.takeFirst();
    }
    QStringList texts() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result << s.text;
        return result;
    }
    // Answer to every question once answers is used up.
    int answer = mbYes;
    QList<int> answers; // taken first, one per question
    // Every message in the order it was shown.
    QList<Shown> shown;
};

struct RecordingView : WebUpdateView {
    void setProgramLine(const QString &text) override { programLine = text; }
    void setStatusLine(const QString &text) override { status = text; }
    // Appends each report, then calls onProgress, so a test can act in the middle of a transfer.
    void setProgress(qint64 received, qint64 total) override
    {
        progress.append({received, total});
        if (onProgress)
            onProgress();
    }
    void showAndRaise() override { ++shown; }
    QString programLine;
    QString status;
    QList<QPair<qint64, qint64>> progress;
    int shown = 0;
    // Optional hook run after each progress report.
    std::function<void()> onProgress;
};

inline const QString kConnectionWarning = QStringLiteral("Exception on connecting to server");
inline const QString kQuestion =
    QStringLiteral("Update of \"Tarvesk Mobil Setup\" available. Start download?");
inline const QString kUnverified = QStringLiteral("The update information could not be verified.");
inline const QString kNotVerifiedStatus = QStringLiteral("Update information not verified");
inline const QString kMismatch =
    QStringLiteral("The downloaded update does not match its signed description and was deleted.");

inline const QByteArray kPackageName = "tkmobil_2.5.0.0_amd64.deb";
inline const QByteArray kVersionPath = "/downloads/tkmobil.ver";
inline const QByteArray kSignaturePath = "/downloads/tkmobil.ver.minisig";
// Under /downloads/, beside the version and signature files.
inline const QByteArray kPackagePath = "/downloads/" + kPackageName;

inline QByteArray sha256Hex(const QByteArray &bytes)
{
    // Lower-case hex, the form written into the version files.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A version file without the package's keys (as installed), or with them for package.
inline QByteArray versionFile(const QByteArray &stamp, const QByteArray &extra = {})
{
    // CRLF line endings throughout, with extra appended after the FileStamp line.
    return "[info]\r\nVersion=2.5.0\r\nFilename=" + kPackageName + "\r\nFileStamp=" + stamp +
           "\r\n" + extra;
}
inline QByteArray releaseVersionFile(const QByteArray &stamp, const QByteArray &package)
{
    // Adds the package's Size and SHA256 keys; for the default 3000-byte package the size line is
    // Size=3000.
    return versionFile(stamp, "Size=" + QByteArray::number(package.size()) +
                                  "\r\nSHA256=" + sha256Hex(package) + "\r\n");
}

// A stand-in package: any bytes do, nothing installs it.
inline QByteArray packageBytes(qsizetype size = 3000)
{
    QByteArray bytes;
    // Repeats the alphabet: size 28 yields a through z followed by ab, so equal sizes give equal
    // bytes and equal digests.
    for (qsizetype i = 0; i < size; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

class UpdateFixture : public ::testing::Test
{
public:
    static const MinisignKeyPair &trustedKey()
    {
        // Made once on first use and kept for the whole run, so every test signs with the key
        // whose line settings() trusts.
        static const MinisignKeyPair key;
        return key;
    }
    static const MinisignKeyPair &strangerKey()
    {
        static const MinisignKeyPair key;
        return key;
    }

protected:
    void SetUp() override
    {
        // Keeps requests to the local server off any proxy set in the environment.
        qputenv("no_proxy", "127.0.0.1,localhost");
        // Only the path is set; the folder itself is not created here.
        m_downloadFolder = m_cacheDir.filePath("tkmobil/updates");
    }

    WebUpdateSettings settings()
    {
        WebUpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.trustedKeys = {trustedKey().publicKeyLine()};
        // The program folder with a trailing slash.
        s.programFolder = m_programDir.path() + QLatin1Char('/');
        s.downloadFolder = m_downloadFolder;
        s.transferTimeoutMs = 5000;
        s.internetAvailable = [] { return true; };
        // Counts restart requests so tests can assert that none happened.
        s.restartProgram = [this] {
            ++m_restarts;
            return true;
        };
        s.clock = m_clock.clock(); // the short fixed waits prove nothing here
        return s;
    }

    void installStamp(const QByteArray &stamp)
    {
        // The installed version file, without package keys, in the program folder.
        QFile file(m_programDir.filePath("tkmobil.ver"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(versionFile(stamp));
    }

    // The version file as given, with the trusted key's signature beside it.
    void serveSigned(const QByteArray &body,
                     LocalHttpServer::Mode mode = LocalHttpServer::Mode::Normal)
    {
        m_server.serve(kVersionPath, body, mode);
        // The signature is always served normally, whatever mode the version file gets.
        m_server.serve(kSignaturePath, trustedKey().sign(body));
    }
    // A signed release of package, newer than any installed stamp of the tests.
    void serveRelease(const QByteArray &package,
                      LocalHttpServer::Mode mode = LocalHttpServer::Mode::Normal)
    {
        // The stamp is one minute later than the installed stamps these tests use.
        serveSigned(releaseVersionFile("202401311300", package));
        m_server.serve(kPackagePath, package, mode);
    }

    void check(WebUpdateSettings s)
    {
        // A fresh check object on each call, so no state carries over from an earlier check.
        WebUpdateCheck update(m_view, m_dialogs, std::move(s));
        update.checkOnRequest();
        // checkOnRequest must have finished the check by the time it returns.
        EXPECT_FALSE(update.running());
    }
    void check() { check(settings()); }

    QStringList downloadedFiles() const
    {
        // Only files, hidden ones included, so a leftover dotfile counts as well.
        return QDir(m_downloadFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    VirtualClock m_clock;
    QTemporaryDir m_programDir;
    QTemporaryDir m_cacheDir;
    QString m_downloadFolder;
    LocalHttpServer m_server;
    RecordingView m_view;
    ScriptedDialogs m_dialogs;
    int m_restarts = 0;
};
