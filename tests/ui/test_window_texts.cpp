// Texts that reach the screen without passing tr() in the sources: the captions, hints and
// headers the windows are built with, and the words drawn in the device pictures.
#include "app/mo_catalogue.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/application.h"
#include "ui/umain.h"
#include "ui/window_translator.h"

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace
{

// Every window the program creates, built as the program builds them, in English.
TEST(WindowTexts, EveryBuiltText_HasAGermanEntry)
{
    const auto german = MoCatalogue::load(qEnvironmentVariable("TK_BIN_DIR") + "/de.locale");
    ASSERT_TRUE(german);
    QTemporaryDir dir;
    RecordingDialogs dialogs;
    TMainform main(MainformSetup{dir.filePath("Config.ini"), dir.path(), &dialogs,
                                 std::make_unique<MemoryComPort>()});
    ProgramWindows windows(main);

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
