// The flashing sequence against a fake main window (hooks), a fake boot loader behind the
// control socket, and the stand-in flasher as a real process in the firmware folder.
#pragma once

#include "firmware/flashing_sequence.h"

#include "app/tk_error.h"

#include "firmware_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

// The simulator's side of the control socket, answering as a device in its boot loader.
class FakeBootloader : public QObject
{
public:
    QString target = QStringLiteral("atxmega64A3U");
    QStringList requests;

    explicit FakeBootloader(const QString &path)
    {
        QLocalServer::removeServer(path);
        EXPECT_TRUE(m_server.listen(path)) << m_server.errorString().toStdString();
        connect(&m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *client = m_server.nextPendingConnection())
                connect(client, &QLocalSocket::readyRead, this, [this, client] {
                    while (client->canReadLine()) {
                        const QString request = QString::fromLatin1(client->readLine().trimmed());
                        requests.append(request);
                        client->write(reply(request).toLatin1() + '\n');
                    }
                });
        });
    }

private:
    QString reply(const QString &request) const
    {
        return request == QLatin1String("target") ? target : QStringLiteral("ok");
    }

    QLocalServer m_server;
};

// The main window as the update sees it. Sending "*U" makes the boot loader arrive a little
// later, as USB discovery would report it while the sequence handles events.
class FakeMainWindow : public FlashingHooks
{
public:
    FlashingSequence *sequence = nullptr;
    Microcontroller identifiedController = atxmega64A3U;
    DeviceVersion deviceVersion{deTX8, 1, 34};
    int updateCommands = 0;
    int monitorShown = 0;
    bool bootloaderArrives = true;
    // What USB discovery writes into identifiedController meanwhile, and the boot loader it
    // reports.
    Microcontroller controllerAfterRemoval = atxmega64A3U;
    Microcontroller bootloader = atxmega64A3U;

    Microcontroller controller() const override { return identifiedController; }
    DeviceVersion device() const override { return deviceVersion; }
    bool portOpen = true;
    // The device ignores "*U" and stays on its serial port.
    bool applicationStays = false;
    bool applicationConnected() const override { return applicationStays; }

    void sendUpdateCommand() override
    {
        if (!portOpen)
            throw TkError(QStringLiteral("The serial port is not open."));
        ++updateCommands;
        identifiedController = controllerAfterRemoval;
        if (bootloaderArrives)
            QTimer::singleShot(30, [this] { sequence->bootloaderArrived(bootloader); });
    }
    void showMonitor() override { ++monitorShown; }
};

class SequenceTest : public FirmwareFolderTest
{
protected:
    QString m_controlPath = m_root.path() + QStringLiteral("/control");
    FakeBootloader m_bootloader{m_controlPath};
    FakeMainWindow m_main;
    FirmwareCatalogue m_catalogue{m_config, m_folder};
    FlashingSequence m_sequence{m_catalogue, m_main};
    QList<std::uint32_t> m_waits;

    void SetUp() override
    {
        FirmwareFolderTest::SetUp();
        m_main.sequence = &m_sequence;
        qputenv("TKMOBIL_SIM_CONTROL", m_controlPath.toUtf8());
        qunsetenv("TKMOBIL_FLASHER_VERSION");
        qunsetenv("TKMOBIL_FLASHER_FAIL");
        qunsetenv("TKMOBIL_FLASHER_WRITE_MS");
        // These tests drive the external flasher in both its dialects.
        m_config.writeString("Flasher", "dfu-programmer");
        // Named in Config.ini: one lying in the firmware folder would never run.
        m_config.writeString("FlasherPath", standInFlasher());
        ASSERT_TRUE(QDir().mkpath(m_root.path() + "/bin"));
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-sim-flasher",
                                standInFlasher()));
        // The fixed waits are recorded, and shortened so the suite stays quick.
        m_sequence.setBusyWait([this](std::uint32_t ms) {
            m_waits.append(ms);
            QThread::msleep(std::min<std::uint32_t>(ms, 5));
        });
        m_sequence.setAccessCheck([this] { return bootloaderReachable; });
        m_sequence.setLogFolder(m_root.path() + "/Logs");
    }

public:
    bool bootloaderReachable = true;
    QString standInFlasher() const { return m_root.path() + "/bin/dfu-programmer"; }

protected:
    // Shows the window and runs the update the armed timer would start.
    void showAndRun(const QString &chosen = {})
    {
        if (m_sequence.prepare() == FlashingSequence::Preparation::ChooseImage)
            m_sequence.setChosenImage(chosen);
        m_sequence.startUpdate();
    }

    QStringList log() const { return m_sequence.report().monitorText().split('\n'); }

    // The start command is not waited for: let it reach the boot loader and end.
    bool launched()
    {
        return QTest::qWaitFor(
            [this] {
                return m_bootloader.requests.contains("launch") &&
                       m_sequence.findChildren<QProcess *>().isEmpty();
            },
            10000);
    }

    QString flasher() const { return '"' + standInFlasher() + '"'; }
};

// True when every line of expected occurs in lines, in this order.
inline ::testing::AssertionResult containsInOrder(const QStringList &lines,
                                                  const QStringList &expected)
{
    qsizetype at = 0;
    for (const QString &line : expected) {
        at = lines.indexOf(line, at);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << "missing in order: " << line.toStdString() << "\nin:\n"
                   << lines.join('\n').toStdString();
        ++at;
    }
    return ::testing::AssertionSuccess();
}
