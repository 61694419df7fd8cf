// Shared pieces of the update tests: a dialog service that answers from a script, a view
// that records what the window would show, and a fixture with a local server, a program
// folder and a temporary folder of its own.
#pragma once

#include "app/dialog_service.h"
#include "update/local_http_server.h"
#include "update/web_update.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

struct ScriptedDialogs : DialogService {
    struct Shown {
        MessageKind kind;
        QString text;
        int buttons;
        MessagePlacement placement;
    };
    int showMessage(MessageKind kind, const QString &text, int buttons,
                    MessagePlacement placement) override
    {
        shown.append({kind, text, buttons, placement});
        return (buttons & mbYes) ? answer : mbOK;
    }
    QStringList texts() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result << s.text;
        return result;
    }
    int answer = mbYes;
    QList<Shown> shown;
};

struct RecordingView : WebUpdateView {
    void setProgramLine(const QString &text) override { programLine = text; }
    void setStatusLine(const QString &text) override { status = text; }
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
    std::function<void()> onProgress;
};

inline const QString kConnectionWarning = QStringLiteral("Exception on connecting to server");
inline const QString kQuestion =
    QStringLiteral("Update of \"Tarvesk Mobil Setup\" available. Start download?");

inline QByteArray versionFile(const QByteArray &stamp, const QByteArray &extra = {})
{
    return "[info]\r\nVersion=2.5.0\r\nFilename=setup.sh\r\nFileStamp=" + stamp + "\r\n" + extra;
}

class UpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        m_marker = m_programDir.filePath("setup-ran");
    }

    WebUpdateSettings settings()
    {
        WebUpdateSettings s;
        s.baseUrl = m_server.baseUrl();
        s.programFolder = m_programDir.path() + QLatin1Char('/');
        s.tempFolder = m_tempDir.path();
        s.transferTimeoutMs = 5000;
        s.internetAvailable = [] { return true; };
        s.startProgram = [this](const QString &program) {
            m_started << program;
            return QProcess::startDetached(program, {});
        };
        s.endProgram = [this] { ++m_ended; };
        s.clock = m_clock.clock(); // the short fixed waits prove nothing here
        return s;
    }

    void installStamp(const QByteArray &stamp)
    {
        QFile file(m_programDir.filePath("tkmobil.ver"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(versionFile(stamp));
    }

    // A stand-in setup program that leaves a marker behind when it runs.
    QByteArray setupScript() const { return "#!/bin/sh\necho ran > '" + m_marker.toUtf8() + "'\n"; }

    static QByteArray sha256Hex(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    void check(WebUpdateSettings s)
    {
        WebUpdateCheck update(m_view, m_dialogs, std::move(s));
        update.CheckAutoUpdate();
    }
    void check() { check(settings()); }

    QStringList tempFiles() const
    {
        return QDir(m_tempDir.path()).entryList(QDir::Files | QDir::Hidden);
    }

    bool setupRan() const
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            if (QFile::exists(m_marker))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

    VirtualClock m_clock;
    QTemporaryDir m_programDir;
    QTemporaryDir m_tempDir;
    LocalHttpServer m_server;
    RecordingView m_view;
    ScriptedDialogs m_dialogs;
    QStringList m_started;
    int m_ended = 0;
    QString m_marker;
};
