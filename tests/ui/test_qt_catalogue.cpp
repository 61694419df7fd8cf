// Qt's own texts follow the program's language: the standard buttons of message boxes and
// the parts of the file dialog are German in German, and English again after a switch.
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/list_file_dialogs.h"
#include "ui/main_window.h"
#include "ui/qt_catalogue.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// The texts are read from freshly built widgets, so they show whichever translators are installed
// at the time of the call.
struct ShownTexts {
    QStringList buttons;    // a message box's standard buttons
    QStringList fileDialog; // the file dialog's labels and its accept button
};

ShownTexts shownTexts()
{
    ShownTexts texts;
    // All five standard buttons are put on one box and then read back in a fixed order. That order
    // matches the expected lists below.
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Save | QMessageBox::Cancel |
                        QMessageBox::Close);
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Save,
                                          QMessageBox::Cancel, QMessageBox::Close})
        texts.buttons << box.button(b)->text();

    const std::unique_ptr<QFileDialog> dialog =
        makeListFileDialog(nullptr, QDir::tempPath(), false);
    for (const char *name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
        const auto *label = dialog->findChild<QLabel *>(QString::fromLatin1(name));
        // A label that cannot be found yields "(no name)" rather than a crash, so a failing
        // comparison still shows which part was missing.
        texts.fileDialog << (label ? label->text() : QStringLiteral("(no %1)").arg(name));
    }
    const auto *buttons = dialog->findChild<QDialogButtonBox *>();
    // If there is no button box, an empty string is added, which keeps the list at four entries.
    texts.fileDialog << (buttons ? buttons->button(QDialogButtonBox::Open)->text() : QString());
    return texts;
}

class QtCatalogueTest : public ::testing::Test
{
protected:
    // Writes the config with the chosen language and builds the window, which is not shown, with
    // its program folder taken from TK_BIN_DIR.
    void open(const char *language)
    {
        QFile config(m_dir.filePath("Config.ini"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray("[Application]\nLanguage=") + language + '\n');
        config.close();
        m_form = std::make_unique<MainWindow>(
            MainWindowSetup{config.fileName(), qEnvironmentVariable("TK_BIN_DIR"), &m_dialogs,
                            std::make_unique<MemoryComPort>()});
    }

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_form;
};

// The expected texts, in the same order in which shownTexts collects them.
const QStringList kGermanButtons{"&Ja", "&Nein", "Speichern", "Abbrechen", "Schlie\u00dfen"};
const QStringList kEnglishButtons{"&Yes", "&No", "Save", "Cancel", "Close"};
const QStringList kGermanFileDialog{
    "Suchen in:", "Datei&name:", "Dateien des Typs:", "&\u00d6ffnen"};
const QStringList kEnglishFileDialog{"Look in:", "File &name:", "Files of type:", "&Open"};

} // namespace

TEST_F(QtCatalogueTest, GermanStart_QtsOwnTextsAreGerman)
{
    // Checks for the German catalogue first, so that a missing catalogue is reported as such and
    // not as a list of English texts.
    ASSERT_TRUE(QFile::exists(QtCatalogue::folder() + "/qtbase_de.qm"))
        << "Qt's German catalogue is missing; scripts/deps.sh installs qt6-translations-l10n";
    open("de");
    const ShownTexts texts = shownTexts();
    EXPECT_EQ(texts.buttons, kGermanButtons);
    EXPECT_EQ(texts.fileDialog, kGermanFileDialog);
}

TEST_F(QtCatalogueTest, LanguageSwitchedAtRunTime_QtsTextsFollow)
{
    open("de");
    // Starting in German and then switching at run time must replace Qt's translations, not only
    // add to them. The switch back to German checks the opposite direction.
    m_form->chooseEnglish();
    ShownTexts texts = shownTexts();
    EXPECT_EQ(texts.buttons, kEnglishButtons);
    EXPECT_EQ(texts.fileDialog, kEnglishFileDialog);

    m_form->chooseGerman();
    texts = shownTexts();
    EXPECT_EQ(texts.buttons, kGermanButtons);
    EXPECT_EQ(texts.fileDialog, kGermanFileDialog);
}

// A file dialog that is open while the language changes retranslates itself.
TEST_F(QtCatalogueTest, OpenFileDialog_FollowsASwitch)
{
    open("en");
    // The dialog is built under English and kept open. The label pointer is read again after the
    // switch to see the same widget retranslated.
    const std::unique_ptr<QFileDialog> dialog = makeListFileDialog(nullptr, QDir::tempPath(), true);
    const auto *fileName = dialog->findChild<QLabel *>("fileNameLabel");
    ASSERT_NE(fileName, nullptr);
    EXPECT_EQ(fileName->text(), "File &name:");
    m_form->chooseGerman();
    QApplication::processEvents(); // Qt posts the change to its windows
    EXPECT_EQ(fileName->text(), "Datei&name:");
}

// The kind of file the list dialogs offer is named in our catalogue, which Qt's lacks.
TEST_F(QtCatalogueTest, ListFileDialog_NamesItsFileTypeInTheLanguage)
{
    open("de");
    const std::unique_ptr<QFileDialog> dialog = makeListFileDialog(nullptr, QDir::tempPath(), true);
    // The filter's description comes from the program's catalogue, not from Qt's.
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Senderlisten (*.json)"});
}
