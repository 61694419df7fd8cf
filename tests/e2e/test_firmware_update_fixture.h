// A firmware update end to end: the program's main window and firmware windows, a
// simulated device at V1.34 (a transmitter unless the test chooses another kind) on the
// simulated USB bus with its boot loader behind the control socket, and the stand-in flasher
// in the firmware folder, chosen with Flasher=dfu-programmer unless a test chooses another
// writer. The environment points every folder, the bus and the control
// socket into a temporary directory before the main window is created. The flashing window
// keeps its outcome until it is closed; the tests close it as a user would, once the update
// has ended (and, after a success, once the device has been identified again).
#pragma once

#include "app/config_store.h"
#include "control_usb_device.h"
#include "device_simulator.h"
#include "firmware/sequence_fixture.h" // validHex(), containsInOrder()
#include "recording_dialogs.h"
#include "ui/application.h"
#include "ui/device_arrival.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class FirmwareUpdateTest : public ::testing::Test
{
protected:
    // Identification, the removal and arrival waits and a sanitized build.
    static constexpr int kConnectedWithinMs = 15000;
    // A success waits this long for the device's new version before the window is closed.
    static constexpr int kIdentifiedAgainWithinMs = 20000;

    QTemporaryDir m_dir;
    QString m_folder = m_dir.path() + QStringLiteral("/TKMobil Rarevavuzuve/FWUpdate/");
    RecordingDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<ProgramWindows> m_windows;
    FlashingWindow *m_update = nullptr;
    FlashLogView *m_monitor = nullptr;
    DeviceKind m_kind = deTX8;
    std::optional<tksim::DeviceSimulator> m_device;
    QObject m_playerOwner;
    tksim::UsbDevicePlayer *m_player = nullptr;
    // What the flashing window's file label showed, in order.
    QStringList m_filelabels;

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_folder));
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
        qputenv("TKMOBIL_SIM_BUS", (m_dir.path() + "/bus").toUtf8());
        qputenv("TKMOBIL_SIM_CONTROL", (m_dir.path() + "/control").toUtf8());
        qunsetenv("TKMOBIL_FLASHER_FAIL");
        qunsetenv("TKMOBIL_FLASHER_VERSION");
        qunsetenv("TKMOBIL_FLASHER_WRITE_MS");
        // Named in Config.ini: one lying in the firmware folder would never run.
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/bin"));
        ASSERT_TRUE(QFile::link(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-sim-flasher",
                                standInFlasher()));
    }

    QString standInFlasher() const { return m_dir.path() + "/bin/dfu-programmer"; }

    void TearDown() override
    {
        // The start command is not waited for; let it end before the folder goes.
        if (m_update) {
            EXPECT_TRUE(QTest::qWaitFor(
                [this] { return m_update->sequence().findChildren<QProcess *>().isEmpty(); }));
        }
        m_windows.reset();
        m_main.reset();
        for (const char *name : {"TKMOBIL_SHARED_DOCUMENTS", "XDG_CONFIG_HOME", "TKMOBIL_SIM_BUS",
                                 "TKMOBIL_SIM_CONTROL", "TKMOBIL_FLASHER_FAIL",
                                 "TKMOBIL_FLASHER_VERSION", "TKMOBIL_FLASHER_WRITE_MS"})
            qunsetenv(name);
    }

    void put(const QString &name, const QByteArray &content)
    {
        QFile file(m_folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The windows as the program creates them, then the device plugged in; true once it is
    // identified at V1.34. The image <prefix>_V01.35.hex lies in the firmware folder.
    bool start(int bootloaderDelayMs = tksim::UsbDevicePlayer::kDefaultBootloaderDelayMs)
    {
        createWindows();
        m_device->start();
        m_player = tksim::UsbDevicePlayer::play(*m_device, m_dir.path() + "/bus", bootloaderDelayMs,
                                                &m_playerOwner);
        return identifiedAs(1, 34);
    }

    void createWindows()
    {
        put(image(), validHex());
        ConfigStore(configPath()).writeString("Language", "en");
        if (ConfigStore(configPath()).readString("Flasher", QString()).isEmpty())
            ConfigStore(configPath()).writeString("Flasher", "dfu-programmer");
        ConfigStore(configPath()).writeString("FlasherPath", standInFlasher());
        m_main = std::make_unique<MainWindow>(
            MainWindowSetup{QString(), qEnvironmentVariable("TK_BIN_DIR"), &m_dialogs, nullptr});
        // Only the arrival connects; no update check at start.
        m_main->arrival().startupTimer.stop();
        m_windows = std::make_unique<ProgramWindows>(*m_main);
        m_update = &m_windows->flashingWindow();
        m_monitor = &m_windows->flashLogView();
        QObject::connect(&m_update->sequence().report(), &FlashingReport::filelabelChanged,
                         &m_playerOwner, [this](const QString &text) { m_filelabels << text; });
        m_device.emplace(m_kind);
        m_device->setVersionLine("0122");
    }

    QString image() const { return devicePrefix(m_kind) + "_V01.35.hex"; }

    QString configPath() const { return m_dir.path() + "/config/TKMobil Rarevavuzuve/Config.ini"; }

    bool identifiedAs(int major, int minor)
    {
        return QTest::qWaitFor(
            [&] {
                const DeviceConnection &c = m_main->connection();
                return m_main->port().connected() && c.deviceKind == m_kind &&
                       c.versionMajor == major && c.versionMinor == minor;
            },
            kConnectedWithinMs);
    }

    QAction *updateAction() const
    {
        return m_main->findChild<QAction *>(QStringLiteral("updateDeviceAction"));
    }

    // "Update Device": the flashing window, modally; returns once it has closed.
    void updateDevice()
    {
        ASSERT_NE(updateAction(), nullptr);
        ASSERT_TRUE(updateAction()->isEnabled());
        closeOnceEnded();
        updateAction()->trigger();
    }

    // Runs action from the event loop once the flashing window's update has ended: at once
    // after a failure, after a success once the device's new version is on the window.
    // m_outcome holds the outcome then.
    void whenEnded(const std::function<void()> &action)
    {
        auto *poll = new QTimer(m_update);
        auto waited = std::make_shared<QElapsedTimer>();
        QObject::connect(poll, &QTimer::timeout, m_update, [this, poll, waited, action] {
            using Phase = FlashingSequence::Phase;
            const FlashingSequence &s = m_update->sequence();
            if (!m_update->isVisible() || s.running() || s.phase() == Phase::Idle)
                return;
            if (!waited->isValid())
                waited->start();
            const bool identified = s.report().outcome().contains("now runs") ||
                                    s.report().outcome().contains("reports firmware");
            if (s.phase() == Phase::Succeeded && !identified &&
                waited->elapsed() < kIdentifiedAgainWithinMs)
                return;
            poll->stop();
            poll->deleteLater();
            m_outcome = s.report().outcome();
            action();
        });
        poll->start(20);
    }

    // Closes the flashing window, as the user does, once its update has ended; before runs
    // first, while the outcome is on the screen.
    void closeOnceEnded(const std::function<void()> &before = {})
    {
        whenEnded([this, before] {
            if (before)
                before();
            m_update->CloseButton->click();
        });
    }

    // The flashing window's outcome when the test closed it.
    QString m_outcome;

    QStringList log() const { return m_update->sequence().report().monitorText().split('\n'); }
    bool succeeded() const { return m_filelabels.contains("Update completed successfully!"); }

    // The flasher's command line for a step, as the monitor log shows it.
    QString commandLine(const QString &words, const QString &file = {},
                        const QString &target = "atxmega64A3U") const
    {
        QString line = '"' + standInFlasher() + "\" " + target + ' ' + words;
        if (!file.isEmpty())
            line += " \"" + m_folder + file + '"';
        return line;
    }
    QString applicationWrite() const
    {
        return commandLine("flash --force --suppress-bootloader-mem --suppress-validation",
                           "TX8_V01.35.hex");
    }
    QString eepromWrite() const
    {
        return commandLine("flash --force --eeprom --suppress-validation", "TX8_V01.35.eep");
    }
    QString launch() const { return commandLine("launch --no-reset"); }
};
