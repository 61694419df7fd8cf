// The main window under the offscreen platform: pages and titles by device, the enable
// rules, language start-up, the port list and the identification on screen.
#include "app/config_store.h"
#include "app/translate.h"
#include "app/window_placement.h"
#include "device/usb_port_list.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "tk_version.h"
#include "ui/device_arrival.h"
#include "ui/main_window.h"
#include "ui/status_badge.h"

#include <QAction>
#include <QComboBox>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

// The exact text infoText must show whenever no device is on screen, checked both at start and
// after a shown device goes away, so any change to its wording or line breaks fails both tests.
const QString kInstructions =
    QStringLiteral("Please connect the Tarvesk Mobil device with the USB port of the computer.\n\n"
                   "If the Tarvesk Mobil device is switched off, you have to switch the device on "
                   "again.");

// Each test gets its own temporary directory holding Config.ini, a dialog recorder that answers
// mbNo, and one window at a time; m_port points into the port the window owns.
class MainWindowTest : public ::testing::Test
{
protected:
    // A window on a fresh configuration (optionally holding a Language) and a memory port.
    MainWindow &open(const QString &language = QString())
    {
        // The Language key is written before the window is built, so the window sees it at
        // construction. A null QString writes nothing, while an empty but non-null one writes an
        // empty value, which is how LanguageTest tells a missing key from an empty one.
        ConfigStore store(configPath());
        if (!language.isNull())
            store.writeString(QStringLiteral("Language"), language);
        auto port = std::make_unique<MemoryComPort>();
        // The raw pointer is taken before ownership moves into MainWindowSetup; it is usable only
        // while m_form holds that window, so after m_form.reset() the next open() must come first.
        m_port = port.get();
        // The new window is constructed before the assignment destroys any previous one, so loops
        // that reopen call m_form.reset() themselves first.
        m_form = std::make_unique<MainWindow>(
            MainWindowSetup{configPath(), m_dir.path(), &m_dialogs, std::move(port)});
        return *m_form;
    }

    QString configPath() const { return m_dir.filePath(QStringLiteral("Config.ini")); }

    // The connection state a finished identification leaves, then the refresh.
    void showDevice(DeviceKind device, int major, int minor)
    {
        DeviceConnection &c = m_form->connection();
        c.deviceKind = device;
        c.versionMajor = std::int16_t(major);
        c.versionMinor = std::uint8_t(minor);
        DevicePictures pictures = DevicePictures::none();
        // Only the receiver picture depends on the version: minor 33 sets rx, minor 34 sets newRx,
        // and the major is ignored. For each of the four kinds handled here exactly one flag ends
        // up true.
        pictures.tx = device == deTX8;
        pictures.rx = device == deRX8 && minor < 34;
        pictures.newRx = device == deRX8 && minor >= 34;
        pictures.repeater = device == deRepeater8;
        pictures.off = device == deNone;
        c.setPictures(pictures);
        m_form->showDeviceView();
    }

    template <typename T> T *find(const char *name) const
    {
        // A missing widget records a test failure naming it and still returns nullptr to the
        // caller.
        T *widget = m_form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString currentPage() const
    {
        // The page is identified by the object name of the stack's current widget, e.g.
        // "receiverPage".
        return find<QStackedWidget>("devicePages")->currentWidget()->objectName();
    }
    // Runs an event loop that waits, so the idle-time enable rules run.
    static void idle()
    {
        QEventLoop loop;
        // The 20 ms timer both bounds the wait and ends the loop; events queued meanwhile,
        // including the idle-time enable updates, are processed before it fires.
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs{mbNo};
    MemoryComPort *m_port = nullptr;
    std::unique_ptr<MainWindow> m_form;
};

TEST_F(MainWindowTest, Start_ShowsInstructionsWithTitleHidden)
{
    open();
    EXPECT_EQ(currentPage(), "noDevicePage");
    EXPECT_EQ(find<QLabel>("infoText")->text(), kInstructions);
    EXPECT_TRUE(find<QLabel>("deviceHeadingLabel")->isHidden());
    EXPECT_TRUE(find<QWidget>("busyIndicator")->isHidden());
    EXPECT_FALSE(find<QWidget>("noDevicePicture")->isHidden());
    // The window opens at exactly the client size the class declares.
    EXPECT_EQ(m_form->size(), QSize(MainWindow::kClientWidth, MainWindow::kClientHeight));
}

TEST_F(MainWindowTest, DeviceKinds_ChooseTheirPageTitleAndVersion)
{
    struct Case {
        DeviceKind device;
        int major, minor;
        const char *page, *title, *versionLabel, *version;
    };
    // Both receiver versions 1.33 and 1.34 land on the same page and title, so the picture split
    // in showDevice does not change the page. Versions print as major.minor without padding: 1 and
    // 5 give "Firmware V1.5".
    const Case cases[] = {
        {deTX8, 1, 5, "transmitterPage", "Tarvesk Mobil Transmitter TX8", "transmitterVersionLabel",
         "Firmware V1.5"},
        {deRX8, 1, 33, "receiverPage", "Tarvesk Mobil Receiver RX8", "receiverVersionLabel",
         "Firmware V1.33"},
        {deRX8, 1, 34, "receiverPage", "Tarvesk Mobil Receiver RX8", "receiverVersionLabel",
         "Firmware V1.34"},
        {deRepeater8, 2, 0, "repeaterPage", "Tarvesk Mobil Repeater RP8", "repeaterVersionLabel",
         "Firmware V2.0"},
    };
    open();
    // One window serves every case, so each step also checks switching straight from the previous
    // device's page.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page);
        showDevice(c.device, c.major, c.minor);
        EXPECT_EQ(currentPage(), c.page);
        EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), c.title);
        EXPECT_FALSE(find<QLabel>("deviceHeadingLabel")->isHidden());
        EXPECT_EQ(find<QLabel>(c.versionLabel)->text(), c.version);
    }
    // Once a device was shown, the title stays visible and says there is none.
    showDevice(deNone, 1, 34);
    EXPECT_EQ(currentPage(), "noDevicePage");
    EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), "No device connected");
    EXPECT_FALSE(find<QLabel>("deviceHeadingLabel")->isHidden());
    EXPECT_EQ(find<QLabel>("infoText")->text(), kInstructions);
}

TEST_F(MainWindowTest, SettingsControls_FollowMinorVersion)
{
    open();
    for (int minor : {33, 34}) {
        // Controls show from minor 34 on: minor 33 hides them and 34 shows them, on both
        // transmitter and receiver.
        const bool shown = minor > 33;
        showDevice(deTX8, 1, minor);
        EXPECT_EQ(!find<QGroupBox>("irCodeGroup")->isHidden(), shown) << minor;
        EXPECT_EQ(!find<QPushButton>("transmitterResetButton")->isHidden(), shown) << minor;
        showDevice(deRX8, 1, minor);
        EXPECT_EQ(!find<QPushButton>("receiverResetButton")->isHidden(), shown) << minor;
    }
}

TEST_F(MainWindowTest, ClockAndListActions_OnlyForReceiversFrom127WithinMajor1)
{
    struct Case {
        DeviceKind device;
        int major, minor;
        bool enabled;
    };
    // Enabled exactly for deRX8 with major 1 and minor at least 27: 1.26 is off, 1.27 and 1.255
    // (the top of the minor's byte) are on, while 0.99, 2.5 and 2.40 are off because the major
    // must be 1.
    const Case cases[] = {
        {deRX8, 1, 27, true},   {deRX8, 1, 26, false}, {deRX8, 2, 40, false},
        {deRX8, 0, 99, false},  {deTX8, 1, 40, false}, {deRepeater8, 1, 40, false},
        {deNone, 1, 40, false}, {deRX8, 1, 255, true}, {deRX8, 1, 40, true},
        {deRX8, 2, 5, false},
    };
    open();
    for (const Case &c : cases) {
        showDevice(c.device, c.major, c.minor);
        // The actions are only updated in idle time, so without this the check would see the
        // previous case's state.
        idle();
        for (const char *action : {"setClockAction", "manageListAction"})
            EXPECT_EQ(find<QAction>(action)->isEnabled(), c.enabled)
                << action << " device " << int(c.device) << " V" << c.major << "." << c.minor;
    }
}

TEST_F(MainWindowTest, UpdateDevice_FollowsExplicitFlashingAndOpenPort)
{
    struct Case {
        const char *flashExplicit;
        bool portOpen;
        bool enabled;
    };
    // "yes", "Y" and "1" count as switched on, "no" and a missing key as off; even when switched
    // on, a closed port keeps the action disabled.
    const Case cases[] = {
        {"yes", true, true},   {"Y", true, true},   {"1", true, true},
        {"yes", false, false}, {"no", true, false}, {nullptr, true, false},
    };
    for (const Case &c : cases) {
        // A fresh window per case, so configuration and port state from the previous case cannot
        // leak in; m_form.reset() at the end of the loop makes room for it.
        open();
        // An unrecognised device that answers its version keeps the port open.
        m_port->setResponder([](const QByteArray &written) {
            // Only the version query is answered, so the window meets a device it cannot name but
            // that still answers.
            return written == "*V" ? QByteArray("*V0101\n") : QByteArray();
        });
        if (c.flashExplicit)
            m_form->config().writeString(QStringLiteral("Flash_Explicit"),
                                         QString::fromLatin1(c.flashExplicit));
        // The key is written before the port opens and before idle(), so the enable rule sees both
        // at once.
        if (c.portOpen)
            m_port->open();
        idle();
        EXPECT_EQ(find<QAction>("updateDeviceAction")->isEnabled(), c.enabled)
            << (c.flashExplicit ? c.flashExplicit : "(missing)") << " open " << c.portOpen;
        m_form.reset();
    }
}

// The German catalogue as de.locale, and also as en.locale, so that German texts show which
// file a language code bound.
class LanguageTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        // The German catalogue is taken from the build's binary directory named by TK_BIN_DIR; a
        // failed copy stops the test before any window opens.
        const QString german = qEnvironmentVariable("TK_BIN_DIR") + "/de.locale";
        ASSERT_TRUE(QFile::copy(german, m_dir.filePath("de.locale"))) << german.toStdString();
        ASSERT_TRUE(QFile::copy(german, m_dir.filePath("en.locale")));
    }
    // The catalogue bound by a window outlives it, so it is cleared here to keep one test's
    // language out of the next.
    void TearDown() override { tk::setCatalogue(nullptr); }
    bool germanTexts() const
    {
        // The instructions label is the probe: its German form starts with "Bitte verbinden".
        return find<QLabel>("infoText")->text().startsWith("Bitte verbinden");
    }
};

TEST_F(LanguageTest, StoredLanguage_BindsItsCatalogueAndChecksItsMenuItem)
{
    struct Case {
        const char *stored; // nullptr: no key at all
        const char *language;
        bool germanChecked;
        bool germanTexts;
    };
    // A missing or empty key falls back to "de"; "EN" is lowered to "en", which unchecks German
    // yet shows German texts because en.locale holds the German catalogue; "fr" has no locale
    // file, so its texts stay English and the English item is checked.
    const Case cases[] = {
        {nullptr, "de", true, true}, {"", "de", true, true},     {"de", "de", true, true},
        {"EN", "en", false, true},   {"fr", "fr", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        open(c.stored ? QString::fromLatin1(c.stored) : QString());
        EXPECT_EQ(m_form->language(), c.language);
        EXPECT_EQ(find<QAction>("germanAction")->isChecked(), c.germanChecked);
        EXPECT_EQ(find<QAction>("englishAction")->isChecked(), !c.germanChecked);
        EXPECT_EQ(germanTexts(), c.germanTexts);
        m_form.reset();
        // Removing Config.ini makes the next case start with no Language key.
        QFile::remove(configPath());
    }
}

TEST_F(LanguageTest, SwitchingLanguage_RewritesDeviceTextsAtOnce)
{
    // Without en.locale, English means the built-in texts, so switching back must restore the
    // untranslated strings.
    QFile::remove(m_dir.filePath("en.locale"));
    open(QStringLiteral("en"));
    showDevice(deRX8, 1, 34);
    EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), "Tarvesk Mobil Receiver RX8");

    m_form->chooseGerman();
    EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), "Tarvesk-Mobil-Empf\u00e4nger RX8");
    EXPECT_EQ(find<QLabel>("receiverVersionLabel")->text(), tk::tr("Firmware V") + "1.34");
    EXPECT_EQ(find<QAction>("manualAction")->text(), tk::tr("Manual"));
    // Guards the two checks above: if the catalogue did not translate "Manual", they would pass
    // trivially.
    EXPECT_NE(tk::tr("Manual"), "Manual");

    m_form->chooseEnglish();
    EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), "Tarvesk Mobil Receiver RX8");
    EXPECT_EQ(find<QAction>("manualAction")->text(), "Manual");
}

TEST_F(MainWindowTest, LanguageMenu_WritesChoiceAtOnce)
{
    open();
    find<QAction>("englishAction")->trigger();
    // A new ConfigStore reads the file itself, so this passes only if the choice reached the disk
    // when the action fired.
    EXPECT_EQ(ConfigStore(configPath()).readString(QStringLiteral("Language")), "en");
    EXPECT_TRUE(find<QAction>("englishAction")->isChecked());
    EXPECT_FALSE(find<QAction>("germanAction")->isChecked());
    find<QAction>("germanAction")->trigger();
    EXPECT_EQ(ConfigStore(configPath()).readString(QStringLiteral("Language")), "de");
    EXPECT_TRUE(find<QAction>("germanAction")->isChecked());
}

// The window manager's title bar carries the caption with the version; the ribbon draws
// no second one.
TEST_F(LanguageTest, WindowTitle_KeepsVersionAfterLanguageChange)
{
    open();
    // TK_FILE_VERSION is pasted into the literal at compile time, giving e.g. " (<version>)" after
    // the caption.
    const QString version = QStringLiteral(" (" TK_FILE_VERSION ")");
    // No Language key means German here, so the expected caption goes through the bound catalogue.
    EXPECT_EQ(m_form->windowTitle(), tk::tr("Tarvesk Mobil Rarevavuzuve") + version);
    m_form->chooseEnglish();
    EXPECT_EQ(m_form->windowTitle(), "Tarvesk Mobil Rarevavuzuve" + version);
    EXPECT_EQ(m_form->findChild<QLabel *>("RibbonCaption"), nullptr);
}

TEST_F(MainWindowTest, NoSerialPort_SaysSoAndOpensNothing)
{
    open(QStringLiteral("en"));
    m_port->setPortName(ComPort::kInitialPortName); // as the program starts
    // The list goes from one port to none, as when the last device is unplugged after start.
    m_form->arrival().portList().setEntries({QStringLiteral("ttyACM0")});
    m_form->arrival().portList().setEntries({}); // the last port went away
    auto *combo = find<QComboBox>("portChooser");
    EXPECT_EQ(combo->count(), 0);
    EXPECT_EQ(combo->placeholderText(), "no port");
    // With no port to choose, connecting must neither open a name nor leave the port connected.
    m_form->connection().connectToChosenPort();
    EXPECT_TRUE(m_port->openedNames().isEmpty());
    EXPECT_FALSE(m_port->connected());
}

TEST_F(MainWindowTest, PortChoice_AppliesNameAndIdentifiesDevice)
{
    open();
    // "*V0122" must be shown as V1.34, so the two digit pairs read as hexadecimal: 01 is 1 and 22
    // is 34, and minor 34 selects the new receiver picture.
    m_port->setResponder([](const QByteArray &written) -> QByteArray {
        if (written == "*D")
            return "*DTarvesk Mobil RX8 (test)\n";
        if (written == "*V")
            return "*V0122\n";
        return {};
    });
    m_form->arrival().portList().setEntries({QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1")});
    auto *combo = find<QComboBox>("portChooser");
    ASSERT_EQ(combo->count(), 2);
    // Emitting activated stands for the user's pick; index 1 is ttyACM1, the second entry set
    // above.
    Q_EMIT combo->activated(1);

    EXPECT_EQ(m_port->portName(), "ttyACM1");
    EXPECT_EQ(m_port->openedNames(), QStringList{"ttyACM1"});
    EXPECT_EQ(combo->currentText(), "ttyACM1");
    EXPECT_EQ(find<QLabel>("identificationLabel")->text(), "Tarvesk Mobil RX8 (test)");
    EXPECT_EQ(find<QLabel>("connectionVersionLabel")->text(), "V1.34");
    EXPECT_EQ(currentPage(), "receiverPage");
    EXPECT_FALSE(find<QWidget>("newReceiverPicture")->isHidden());
    EXPECT_TRUE(find<QWidget>("noDevicePicture")->isHidden());
    EXPECT_TRUE(find<QWidget>("busyIndicator")->isHidden());

    // Closing the port alone, with no identification, must bring the window back to the no-device
    // page.
    m_port->close();
    EXPECT_EQ(currentPage(), "noDevicePage");
    EXPECT_FALSE(find<QWidget>("noDevicePicture")->isHidden());
    EXPECT_EQ(find<QLabel>("connectionVersionLabel")->text(), "not connected");
}

TEST_F(MainWindowTest, Closing_SavesPlacementThatTheNextWindowApplies)
{
    open();
    m_form->show();
    m_form->setGeometry(40, 50, 900, 640);
    m_form->close();
    const std::optional<WindowPlacement> saved = readWindowPlacement(ConfigStore(configPath()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->showCmd, WindowPlacement::kShowNormal);
    m_form.reset();

    auto port = std::make_unique<MemoryComPort>();
    MainWindow again(MainWindowSetup{configPath(), m_dir.path(), &m_dialogs, std::move(port)});
    again.show();
    // The saved right and bottom are exclusive while QRect's corner form is inclusive, so one is
    // taken off each: a saved right of R gives a last pixel column R-1 and a width of R minus
    // left.
    EXPECT_EQ(again.frameGeometry(),
              QRect(QPoint(saved->normalLeft, saved->normalTop),
                    QPoint(saved->normalRight - 1, saved->normalBottom - 1)));
}

} // namespace
