// The firmware windows under the offscreen platform: the flashing window as a view of the
// update (arming, the file chooser, close and abort requests while it runs, errors), the
// file chooser's list and EEPROM box, and the main window's badge, news and update action
// fed by the catalogue the flashing window carries.
#include "app/folders.h"
#include "app/translate.h"
#include "firmware/sequence_fixture.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/device_arrival.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_coordinator.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/main_window.h"
#include "ui/status_badge.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace
{

// Runs action once condition holds, from the event loop: the update and the modal windows
// run nested loops that a test's own wait would sit beneath.
template <typename Condition, typename Action>
void once(QObject &context, Condition condition, Action action)
{
    // The timer is parented to context, so polling stops if context is destroyed before condition
    // holds; it checks every 10 ms from whatever event loop is running, nested ones included.
    auto *poll = new QTimer(&context);
    QObject::connect(poll, &QTimer::timeout, &context, [poll, condition, action] {
        if (!condition())
            return;
        // Stopped and scheduled for deletion before action runs, because action may open a nested
        // loop in which this timer would fire again and repeat it; deleteLater avoids deleting the
        // timer inside its own timeout slot.
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(10);
}

// Meant for modal windows, which show inside another window's nested loop; the actions here read
// or answer the window so that loop can return.
template <typename Action> void whenShown(QWidget &window, Action action)
{
    once(
        window, [&window] { return window.isVisible(); }, action);
}

class FlashingWindowTest : public FirmwareFolderTest
{
protected:
    // Declared before m_bootloader because members initialise in declaration order and the fake
    // boot loader is built with this path.
    QString m_controlPath = m_root.path() + QStringLiteral("/control");
    FakeBootloader m_bootloader{m_controlPath};
    FakeMainWindow m_main;
    RecordingDialogs m_dialogs;
    // m_main, m_dialogs and the inherited m_config and m_folder are all built before the window
    // that takes them.
    FlashingWindow m_form{m_main, m_config, m_folder, m_dialogs};
    FirmwareChooser m_files{m_config};
    FlashLogView m_monitor;

    void SetUp() override
    {
        FirmwareFolderTest::SetUp();
        // Set to the same path m_bootloader was built with.
        qputenv("TKMOBIL_SIM_CONTROL", m_controlPath.toUtf8());
        // A test that sets the failure switch and stops early would otherwise leave it on for the
        // next test.
        qunsetenv("TKMOBIL_FLASHER_FAIL");
        // These tests drive the window through the external flasher's runs.
        m_config.writeString("Flasher", "dfu-programmer");
        // Named in Config.ini: one lying in the firmware folder would never run.
        const QString flasher = m_root.path() + "/bin/dfu-programmer";
        ASSERT_TRUE(QDir().mkpath(m_root.path() + "/bin"));
        // The simulated flasher from TK_BIN_DIR is linked in under the flasher's name, outside the
        // firmware folder.
        ASSERT_TRUE(
            QFile::link(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-sim-flasher", flasher));
        m_config.writeString("FlasherPath", flasher);
        // The window uses this chooser and monitor instead of making its own, so the tests can
        // read and drive them; m_main.sequence lets the fake main window reach the update.
        m_form.builtFirmwareChooser = &m_files;
        m_form.builtFlashLogView = &m_monitor;
        m_main.sequence = &m_form.sequence();
        // The fixed waits of the update are shortened; the window's own timer is not.
        m_form.sequence().setBusyWait(
            [](std::uint32_t ms) { QThread::msleep(std::min<std::uint32_t>(ms, 5)); });
        m_form.sequence().setAccessCheck([] { return true; });
        m_form.sequence().setLogFolder(m_root.path() + "/Logs");
    }

    // A QProcess still parented to the sequence means a flasher run is in flight; qWaitFor's
    // default timeout of 5 s bounds the wait.
    void TearDown() override
    {
        // Let a start command that is not waited for end before the folder goes.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return m_form.sequence().findChildren<QProcess *>().isEmpty(); }));
    }

    // Shows the window and lets its show handler run.
    void show()
    {
        m_form.show();
        // The banner is filled by the show handler, so a non-empty banner marks that handler as
        // having run.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return !m_form.bannerLabel->text().isEmpty(); }, 3000));
    }

    bool updateSent(int timeoutMs = 3000)
    {
        return QTest::qWaitFor([this] { return m_main.updateCommands > 0; }, timeoutMs);
    }
    bool ended(int timeoutMs = 5000)
    {
        return QTest::qWaitFor([this] { return !m_form.sequence().running(); }, timeoutMs);
    }
    bool succeeded() const
    {
        return m_form.Filelabel->text() == QLatin1String("Update completed successfully!");
    }
};

TEST_F(FlashingWindowTest, NewerImage_ArmedThenStartedASecondLaterAndShownAsItRuns)
{
    // V01.35 arms here, while V01.34 in the next test does not.
    put("TX8_V01.35.hex", validHex());
    QList<bool> abortShownWhileRunning;
    // Records one entry per switch to running, so the expected list of a single true also proves
    // the update started only once, with Abort shown and Close disabled.
    QObject::connect(&m_form.sequence(), &FlashingSequence::runningChanged, &m_form,
                     [this, &abortShownWhileRunning](bool running) {
                         if (running)
                             abortShownWhileRunning << (!m_form.AbortButton->isHidden() &&
                                                        !m_form.CloseButton->isEnabled());
                     });
    show();
    EXPECT_EQ(m_form.bannerLabel->text(), "Attention!\nPlease wait until the process is completed. "
                                          "Do not disconnect the device.");
    EXPECT_EQ(m_form.ProcessLabel->text(), "Waiting for device .");
    EXPECT_EQ(m_form.Filelabel->text(), "Firmware V01.35 ready for flashing");
    EXPECT_TRUE(m_form.startUpdateAction->isEnabled());
    EXPECT_TRUE(m_form.startDelayTimer.isActive());
    QTest::qWait(500);
    EXPECT_EQ(m_main.updateCommands, 0) << "armed for a second";

    ASSERT_TRUE(updateSent());
    ASSERT_TRUE(ended());
    EXPECT_EQ(abortShownWhileRunning, QList<bool>{true});
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(m_form.CloseButton->isEnabled());
    EXPECT_TRUE(m_form.AbortButton->isHidden());
    EXPECT_EQ(m_form.ProcessLabel->text(), "Reset....");
    // The monitor shows exactly the report's text, and that text includes the success line.
    EXPECT_EQ(m_monitor.logText->toPlainText(), m_form.sequence().report().monitorText());
    EXPECT_TRUE(m_monitor.logText->toPlainText().contains(" Success"));
    EXPECT_TRUE(m_form.isVisible()) << "nobody asked it to close";
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(FlashingWindowTest, NothingNewer_WaitsWithoutArming)
{
    // Not newer, so nothing arms and the file label holds six spaces.
    put("TX8_V01.34.hex", validHex());
    show();
    EXPECT_EQ(m_form.ProcessLabel->text(), "Waiting for device .");
    EXPECT_EQ(m_form.Filelabel->text(), "      ");
    EXPECT_FALSE(m_form.startUpdateAction->isEnabled());
    EXPECT_FALSE(m_form.startDelayTimer.isActive());
}

TEST_F(FlashingWindowTest, ClosedWhileArmed_NoUpdateBehindTheClosedWindow)
{
    put("TX8_V01.35.hex", validHex());
    show();
    // Closing while armed must stop the pending start: 1.5 s outlasts the one-second delay, so a
    // start that survived would have sent a command by then.
    m_form.CloseButton->click();
    EXPECT_FALSE(m_form.isVisible());
    QTest::qWait(1500);
    EXPECT_EQ(m_main.updateCommands, 0);
}

TEST_F(FlashingWindowTest, PortClosedAtUpdateCommand_ReportedAndClosable)
{
    put("TX8_V01.35.hex", validHex());
    // With the port closed, the update stops at its command with a single dialog, leaves Close
    // usable and never asks the boot loader to launch the image.
    m_main.portOpen = false;
    show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_dialogs.shown.isEmpty(); }, 3000));
    EXPECT_EQ(m_dialogs.shown, QStringList{"The serial port is not open."});
    EXPECT_TRUE(m_form.CloseButton->isEnabled());
    EXPECT_FALSE(succeeded());
    EXPECT_FALSE(m_bootloader.requests.contains("launch"));
}

TEST_F(FlashingWindowTest, FailedWrite_NoAbortWhileWritingThenRetryOfferedWithTheOutcome)
{
    // With TKMOBIL_FLASHER_FAIL set to application the simulated flasher fails the write, so the
    // run ends with Retry offered.
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.hex", validHex());
    QStringList whileWriting;
    // Samples the banner and the Abort state as the Writing phase begins; the empty second entry
    // expected below means Abort is disabled then.
    QObject::connect(&m_form.sequence(), &FlashingSequence::phaseChanged, &m_form,
                     [this, &whileWriting](FlashingSequence::Phase phase) {
                         if (phase == FlashingSequence::Phase::Writing)
                             whileWriting << m_form.bannerLabel->text()
                                          << (m_form.AbortButton->isEnabled() ? "abort" : "");
                     });
    show();
    ASSERT_TRUE(updateSent());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form.RetryButton->isVisible(); }, 5000));
    EXPECT_EQ(whileWriting, (QStringList{"Writing the firmware. This cannot be interrupted: do "
                                         "not disconnect the device.",
                                         ""}));
    EXPECT_TRUE(m_form.OutcomeLabel->text().contains("Choose Retry"));
    EXPECT_EQ(m_form.Filelabel->text(), "The update was not finished.");
    EXPECT_TRUE(m_form.flashProgress->isHidden());
    EXPECT_TRUE(m_form.CloseButton->isEnabled());
    EXPECT_FALSE(m_bootloader.requests.contains("launch"));

    // While an outcome is shown, closeWhenIdle leaves the window open.
    m_form.closeWhenIdle();
    EXPECT_TRUE(m_form.isVisible()) << "the outcome stays for the user";
    // Cleared before Retry so the second run succeeds; Retry runs the update inside click(), so
    // its outcome is checked right after.
    qunsetenv("TKMOBIL_FLASHER_FAIL");
    m_form.RetryButton->click();
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(m_form.RetryButton->isHidden());
    EXPECT_TRUE(m_bootloader.requests.contains("launch"));
}

// One close request made in the middle of an update, whether that request aborts the update, and
// whether the window is still open once the update has ended.
struct CloseCase {
    const char *scenario;
    void (*request)(FlashingWindow &);
    bool aborted; // the wait for the boot loader ends without it
    bool openAtTheEnd;
};

class CloseWhileRunningTest : public FlashingWindowTest,
                              public ::testing::WithParamInterface<CloseCase>
{
};

// Each request comes while the update waits for a boot loader that has not arrived yet. The
// device leaving is part of the update and closes nothing.
TEST_P(CloseWhileRunningTest, TakesEffectOnceTheUpdateHasEnded)
{
    const CloseCase &c = GetParam();
    put("TX8_V01.35.hex", validHex());
    // The boot loader does not arrive on its own, so the update waits and leaves time for the
    // request.
    m_main.bootloaderArrives = false;
    QList<bool> openWhileRunning;
    // Runs from the event loop, since show() starts the update in a nested loop. Once the update
    // command is out it sends the request and notes visibility. For requests that do not abort, 50
    // ms later it notes that the window is still open and the update still running, then delivers
    // the boot loader so the update can finish.
    once(
        m_form, [this] { return m_main.updateCommands > 0; },
        [this, &c, &openWhileRunning] {
            c.request(m_form);
            openWhileRunning << m_form.isVisible();
            if (c.aborted)
                return;
            QTimer::singleShot(50, &m_form, [this, &openWhileRunning] {
                openWhileRunning << (m_form.isVisible() && m_form.sequence().running());
                m_form.sequence().bootloaderArrived(atxmega64A3U);
            });
        });
    show();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_main.updateCommands > 0 && !m_form.sequence().running(); }, 5000));
    // Lets a close held back until the update ended take effect before visibility is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(openWhileRunning.contains(false)) << "closed while the update ran";
    EXPECT_EQ(m_form.isVisible(), c.openAtTheEnd);
    EXPECT_EQ(succeeded(), !c.aborted);
    EXPECT_EQ(m_form.sequence().report().monitorText().contains("Aborted"), c.aborted);
    EXPECT_EQ(m_bootloader.requests.contains("launch"), !c.aborted);
}

// Only the close box closes the window at the end; it and the Abort button abort, while
// closeWhenIdle and Escape neither abort nor close.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseWhileRunningTest,
    ::testing::Values(
        // USB discovery as the device leaves for its boot loader.
        CloseCase{"DeviceWindowsClosed", [](FlashingWindow &f) { f.closeWhenIdle(); }, false, true},
        CloseCase{"CloseBox", [](FlashingWindow &f) { f.close(); }, true, false},
        CloseCase{"AbortButton", [](FlashingWindow &f) { f.AbortButton->click(); }, true, true},
        CloseCase{"Escape", [](FlashingWindow &f) { QTest::keyClick(&f, Qt::Key_Escape); }, false,
                  true}),
    [](const auto &info) { return std::string(info.param.scenario); });

// armed is whether the start delay timer should be running once the chooser has gone.
struct ChoiceCase {
    const char *scenario;
    bool select;   // a file is selected in the chooser
    bool closeBox; // closed with its close box instead of "&Select"
    bool armed;
};

class ExplicitChoiceTest : public FlashingWindowTest,
                           public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(ExplicitChoiceTest, ArmedOnlyByAChosenFile)
{
    const ChoiceCase &c = GetParam();
    // Flash_Explicit makes the window ask for an image through the chooser instead of arming on
    // its own.
    m_config.writeBool("Flash_Explicit", true);
    put("TX8_V01.20.hex", validHex());
    put("TX8_V01.30.hex", validHex());
    // With nothing selected Select is disabled, so the chooser is rejected; the close box is used
    // only where the case asks for it.
    whenShown(m_files, [this, &c] {
        if (c.select)
            m_files.FileListBox->setCurrentRow(0);
        if (c.closeBox)
            m_files.close();
        else if (m_files.SelectButton->isEnabled())
            m_files.SelectButton->click();
        else
            m_files.reject();
    });
    show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_files.isVisible(); }, 3000));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_form.startDelayTimer.isActive(), c.armed);
    if (c.armed) {
        // Row 0 is V01.20, so the chosen image arms even though V01.30 also lies in the folder.
        EXPECT_EQ(m_form.Filelabel->text(), "Firmware V01.20 ready for flashing");
    }
}

// A selection alone does not arm: closing with the close box discards it, just as having no
// selection does.
INSTANTIATE_TEST_SUITE_P(Cases, ExplicitChoiceTest,
                         ::testing::Values(ChoiceCase{"Selected", true, false, true},
                                           ChoiceCase{"NothingSelected", false, false, false},
                                           ChoiceCase{"ClosedWithSelection", true, true, false}),
                         [](const auto &info) { return std::string(info.param.scenario); });

class FileChooserTest : public FirmwareFolderTest
{
protected:
    FirmwareChooser m_files{m_config};

    // Texts in list order, so the comparisons also check the order.
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < m_files.FileListBox->count(); ++i)
            names << m_files.FileListBox->item(i)->text();
        return names;
    }
    void select(const QString &name)
    {
        m_files.FileListBox->setCurrentItem(
            m_files.FileListBox->findItems(name, Qt::MatchExactly).value(0));
    }
};

TEST_F(FileChooserTest, ListsTheDeviceKindsImages_SelectOnlyForAFile)
{
    // Listed are names of the transmitter's kind with a two-digit version and the hex suffix in
    // any letter case; another kind, a one-digit major version and the EEPROM file are left out.
    put("TX8_V01.35.hex");
    put("tx8_v01.40.HEX");
    put("RX8_V01.35.hex");
    put("TX8_V1.50.hex");
    put("TX8_V01.35.eep");
    // A folder named like an image is listed, but it can be neither selected nor chosen by double
    // click.
    ASSERT_TRUE(QDir(m_folder).mkdir("TX8_V09.99.hex"));
    m_files.setSource(m_folder, deTX8);
    m_files.show();
    EXPECT_EQ(listed(), (QStringList{"TX8_V01.35.hex", "tx8_v01.40.HEX", "TX8_V09.99.hex"}));
    EXPECT_FALSE(m_files.SelectButton->isEnabled());

    select("TX8_V09.99.hex");
    EXPECT_FALSE(m_files.SelectButton->isEnabled()) << "a folder is no image";
    Q_EMIT m_files.FileListBox->itemDoubleClicked(m_files.FileListBox->currentItem());
    EXPECT_TRUE(m_files.isVisible());

    select("TX8_V01.35.hex");
    EXPECT_TRUE(m_files.SelectButton->isEnabled());
    Q_EMIT m_files.FileListBox->itemDoubleClicked(m_files.FileListBox->currentItem());
    EXPECT_FALSE(m_files.isVisible());
    // chosenImage joins folder and name directly, so m_folder ends with a separator.
    EXPECT_EQ(m_files.chosenImage(), m_folder + "TX8_V01.35.hex");
}

TEST_F(FileChooserTest, EepromBox_ReadWhenShownAndWrittenOnEveryClick)
{
    // Set before show, since the box reads the setting when shown.
    m_config.writeBool("Flash_EEPROM", true);
    m_files.setSource(m_folder, deRX8);
    m_files.show();
    EXPECT_TRUE(m_files.eepromCheckBox->isChecked());
    for (const bool expected : {false, true}) {
        m_files.eepromCheckBox->click();
        // Read with the opposite default, so a missing key cannot pass the check.
        EXPECT_EQ(ConfigStore(m_root.path() + "/Config.ini").readBool("Flash_EEPROM", !expected),
                  expected);
    }
}

// The main window with its firmware windows, as the program creates them.
class MainWindowFirmwareTest : public FirmwareFolderTest
{
protected:
    RecordingDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<FlashingWindow> m_update;
    std::unique_ptr<FirmwareNewsWindow> m_info;
    MemoryComPort *m_port = nullptr;

    void SetUp() override
    {
        FirmwareFolderTest::SetUp();
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_root.path().toUtf8());
        // m_port keeps a plain pointer before ownership moves into the main window.
        auto port = std::make_unique<MemoryComPort>();
        m_port = port.get();
        m_main = std::make_unique<MainWindow>(MainWindowSetup{
            m_root.path() + "/Config.ini", m_root.path(), &m_dialogs, std::move(port)});
        // Built with the main window's hooks, configuration and dialogs, and registered as its
        // flashing window so the main window uses this one rather than building its own.
        m_update = std::make_unique<FlashingWindow>(m_main->firmware().flashingHooks(),
                                                    m_main->config(), firmwareUpdatesFolder(),
                                                    m_main->dialogs(), m_main.get());
        m_main->windows().builtFlashingWindow = m_update.get();
        m_info = std::make_unique<FirmwareNewsWindow>(m_main.get());
        m_main->windows().builtFirmwareNewsWindow = m_info.get();
    }
    void TearDown() override { qunsetenv("TKMOBIL_SHARED_DOCUMENTS"); }

    // What an identified transmitter at V1.34 leaves behind.
    bool identifyTransmitter()
    {
        DeviceConnection &c = m_main->connection();
        c.deviceKind = deTX8;
        c.versionMajor = 1;
        c.versionMinor = 34;
        // The catalogue is queried while the connection already says TX8 at V1.34, before the
        // pictures are set and the device view is shown.
        const bool enabled = m_main->queryFirmwareCatalogue(deTX8);
        DevicePictures pictures = DevicePictures::none();
        pictures.tx = true;
        c.setPictures(pictures);
        m_main->showDeviceView();
        return enabled;
    }
    StatusBadge *badge() const
    {
        return m_main->findChild<StatusBadge *>("transmitterFirmwareBadge");
    }
    QAction *updateAction() const { return m_main->findChild<QAction *>("updateDeviceAction"); }
};

TEST_F(MainWindowFirmwareTest, NewerImage_BadgeNewsAndUpdateAction)
{
    put("TX8_V01.35.hex", validHex());
    // A news file beside the image; its English text carries markup, which the plain-text check
    // below sees without the tags.
    put("TX8_V01.35.xxx", "[info]\nen=Faster <b>pairing</b>\n");
    m_main->chooseEnglish();
    EXPECT_TRUE(identifyTransmitter());
    ASSERT_NE(badge(), nullptr);
    EXPECT_FALSE(badge()->isHidden());
    EXPECT_EQ(badge()->text(), "New Firmware V1.35 available");
    EXPECT_EQ(m_info->windowTitle(), "New Firmware V1.35");
    m_main->updateActions();
    EXPECT_TRUE(updateAction()->isEnabled());

    QString news;
    // badge()->click() returns only after the news window closes, so reading it and pressing OK
    // happen from the event loop.
    whenShown(*m_info, [this, &news] {
        news = m_info->newsText->toPlainText();
        m_info->OkButton->click();
    });
    badge()->click();
    // Both the general notice and the file's English text, tags stripped, appear in the news.
    EXPECT_TRUE(news.contains("You have to update all Tarvesk Mobil devices"))
        << news.toStdString();
    EXPECT_TRUE(news.contains("Faster pairing")) << news.toStdString();

    m_main->clearFirmwareFiles();
    m_main->updateActions();
    EXPECT_FALSE(updateAction()->isEnabled()) << "no port open, no newer file";
}

TEST_F(MainWindowFirmwareTest, NoNewsInTheLanguage_BadgeClickShowsNothing)
{
    put("TX8_V01.35.hex", validHex());
    // Only German news, so in English the badge click opens no window.
    put("TX8_V01.35.xxx", "[info]\nde=Schneller\n");
    m_main->chooseEnglish();
    identifyTransmitter();
    badge()->click();
    EXPECT_FALSE(m_info->isVisible());
}

TEST_F(MainWindowFirmwareTest, PortDiscovery_ReachesTheFlashingWindow)
{
    // A boot loader found by USB discovery reaches the flashing window's sequence, and closing the
    // device windows hides that window while it is idle.
    m_main->arrival().bootloaderArrived(atxmega64A3U, QStringLiteral("1-1"));
    EXPECT_TRUE(m_update->sequence().bootloader().ready());
    m_update->show();
    QCoreApplication::processEvents();
    m_main->arrival().closeDeviceWindows();
    EXPECT_FALSE(m_update->isVisible());
}

} // namespace
