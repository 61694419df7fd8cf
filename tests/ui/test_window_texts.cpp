// Texts that reach the screen without passing tr() in the sources: the captions, hints and
// headers the windows are built with, and the words drawn in the device pictures.
#include "app/mo_catalogue.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/application.h"
#include "ui/firmware_chooser.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/list_coordinator.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"
#include "ui/receiver_list_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"
#include "ui/window_translator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace
{

// The device page of a transmitter, receiver or repeater at V1.34, as the identification
// leaves it.
void showPage(MainWindow &main, DeviceKind device)
{
    DeviceConnection &c = main.connection();
    c.deviceKind = device;
    c.versionMajor = 1;
    c.versionMinor = 34;
    DevicePictures pictures = DevicePictures::none();
    pictures.tx = device == deTX8;
    pictures.rx = device == deRX8;
    pictures.repeater = device == deRepeater8;
    c.setPictures(pictures);
    main.showDeviceView();
}

// Every window and page the program builds, each where it is first needed.
void buildAll(MainWindow &main, ProgramWindows &windows)
{
    for (DeviceKind device : {deTX8, deRX8, deRepeater8})
        showPage(main, device);
    windows.transferWindow();
    windows.flashingWindow();
    windows.firmwareChooser();
    windows.selfUpdateWindow();
    windows.flashLogView();
    main.lists().receiverListWindow();
    windows.firmwareNewsWindow();
}

// Every window the program creates, built as the program builds them, in English.
TEST(WindowTexts, EveryBuiltText_HasAGermanEntry)
{
    const auto german = MoCatalogue::load(qEnvironmentVariable("TK_BIN_DIR") + "/de.locale");
    ASSERT_TRUE(german);
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    MainWindow main(MainWindowSetup{dir.filePath("Config.ini"), dir.path(), &dialogs,
                                    std::make_unique<MemoryComPort>()});
    ProgramWindows windows(main);
    buildAll(main, windows);

    QStringList missing;
    int seen = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        for (const QString &text : translatedSources(window)) {
            ++seen;
            if (text.trimmed().isEmpty())
                continue; // blanks that only hold a place
            if (german->lookup(text.toUtf8()).isNull())
                missing << window->objectName() + ": \"" + text + '"';
        }
    }
    EXPECT_GT(seen, 0);
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << "de.po lacks:\n" << missing.join('\n').toStdString();
}

// A window or page first built after the language was changed shows what it would show had
// it been built at start and retranslated: the language of now, the count the retranslation
// rewrote, and in the flashing window the language of the start, which its own texts keep.
TEST(WindowTexts, BuiltAfterALanguageChange_ShowWhatTheProgramStartedWithWouldShow)
{
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    MainWindow main(MainWindowSetup{dir.filePath("Config.ini"), qEnvironmentVariable("TK_BIN_DIR"),
                                    &dialogs, std::make_unique<MemoryComPort>()});
    ProgramWindows windows(main);
    ASSERT_EQ(main.language(), "de");
    main.chooseEnglish();

    const auto on = [&main](DeviceKind device, const char *name) {
        showPage(main, device);
        auto *widget = main.findChild<QWidget *>(QString::fromLatin1(name));
        if (auto *label = qobject_cast<QLabel *>(widget))
            return label->text();
        if (auto *group = qobject_cast<QGroupBox *>(widget))
            return group->title();
        return widget ? qobject_cast<QAbstractButton *>(widget)->text() : QString();
    };
    const struct {
        const char *what;
        std::function<QString()> shown;
        QString expected;
    } cases[] = {
        {"transfer window", [&] { return windows.transferWindow().windowTitle(); }, "Transfer"},
        {"flashing window", [&] { return windows.flashingWindow().CloseButton->text(); },
         "S&chließen"},
        {"file chooser", [&] { return windows.firmwareChooser().SelectButton->text(); }, "&Select"},
        {"web update window", [&] { return windows.selfUpdateWindow().BtnClose->text(); }, "Close"},
        {"list editor", [&] { return main.lists().receiverListWindow().windowTitle(); },
         "List of Transmitters"},
        {"transmitter page", [&] { return on(deTX8, "irCodeGroup"); }, " IR Receiver "},
        {"receiver page", [&] { return on(deRX8, "transmitterCountLabel"); }, "Count: 0"},
        {"repeater page, its button of an action",
         [&] {
             showPage(main, deRepeater8);
             return main.findChild<QWidget *>("repeaterPage")->findChild<QPushButton *>()->text();
         },
         "Update Device"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown(), c.expected) << c.what;

    // Built in any order, the flashing window finds the monitor and the file chooser.
    EXPECT_EQ(windows.flashingWindow().builtFlashLogView, &windows.flashLogView());
    EXPECT_EQ(windows.flashingWindow().builtFirmwareChooser, &windows.firmwareChooser());
}

// The receivers' displays show no sample names, clock or count: the page beside them gives
// the real ones, in the window's language. Only the words printed on the housing stay.
TEST(DevicePictures, ReceiverDisplays_HoldNoWordsOrNumbers)
{
    initResources();
    const QStringList housing{"TARVESK MOBIL", "POWER", "RADIO", "ALARM", "OK"};
    static const QRegularExpression kText(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    for (const char *picture : {":/devices/receiver.svg", ":/devices/receiver_new.svg"}) {
        SCOPED_TRACE(picture);
        QFile file(QString::fromLatin1(picture));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(file.readAll());
        for (const auto &match : kText.globalMatch(svg))
            EXPECT_TRUE(housing.contains(match.captured(1))) << match.captured(1).toStdString();
    }
}

} // namespace
