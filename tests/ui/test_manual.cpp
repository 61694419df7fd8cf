// "Manual" and F1 open the user guide in the window's language, English where the language
// has none; a missing guide is reported instead of nothing happening.
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/main_window.h"
#include "ui/manual.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace
{

// Takes the addresses the program hands to the desktop instead of opening them.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Registering a handler for the "file" scheme makes QDesktopServices::openUrl pass each file
    // URL to open() instead of launching a viewer. The destructor unregisters it, so the handler
    // never outlives the object it points at.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // The URLs in the order they were handed over, so a test can check both which guides were
    // opened and in what sequence.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }
};

class ManualTest : public ::testing::Test
{
protected:
    // Writes one empty file per named guide into the temporary folder, then a Config.ini whose
    // Language key is the given code. It builds the window on that folder and shows it, so the
    // guides it looks for are exactly the ones listed.
    MainWindow &open(const char *language, const QStringList &manuals)
    {
        for (const QString &manual : manuals) {
            QFile file(m_dir.filePath(manual));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QFile config(m_dir.filePath("Config.ini"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray("[Application]\nLanguage=") + language + '\n');
        config.close();
        m_form = std::make_unique<MainWindow>(MainWindowSetup{
            config.fileName(), m_dir.path(), &m_dialogs, std::make_unique<MemoryComPort>()});
        m_form->show();
        return *m_form;
    }
    QUrl manual(const char *name) const { return QUrl::fromLocalFile(m_dir.filePath(name)); }

    QTemporaryDir m_dir;
    RecordingDialogs m_dialogs;
    UrlCatcher m_urls;
    // Declared last, so the window is destroyed before the dialogs recorder and the URL catcher
    // that it reports to.
    std::unique_ptr<MainWindow> m_form;
};

} // namespace

TEST_F(ManualTest, F1_OpensTheGuideInTheWindowsLanguage)
{
    MainWindow &main = open("de", {"manual.de.html", "manual.en.html"});
    // An offscreen window must be made active for the F1 key press to reach its shortcut.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(&main, Qt::Key_F1);
    main.chooseEnglish();
    main.findChild<QAction *>("manualAction")->trigger();
    // F1 under German opens the German guide; after the switch to English the menu action opens
    // the English one. That gives two URLs, in this order.
    EXPECT_EQ(m_urls.opened, (QList<QUrl>{manual("manual.de.html"), manual("manual.en.html")}));
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

TEST_F(ManualTest, LanguageWithoutAGuide_OpensTheEnglishOne)
{
    // No French guide is written, so the English one is chosen even though a German one exists.
    open("fr", {"manual.de.html", "manual.en.html"});
    m_form->findChild<QAction *>("manualAction")->trigger();
    EXPECT_EQ(m_urls.opened, QList<QUrl>{manual("manual.en.html")});
}

TEST_F(ManualTest, MissingGuide_SaysSo)
{
    // No guide files at all: nothing reaches the desktop, and a single dialog names the English
    // file that was expected.
    open("en", {});
    m_form->findChild<QAction *>("manualAction")->trigger();
    EXPECT_TRUE(m_urls.opened.isEmpty());
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_TRUE(m_dialogs.shown.first().contains("manual.en.html"));
    EXPECT_TRUE(m_dialogs.shown.first().contains("is missing"));
}

// The guides the build makes lie beside the program, where it looks for them.
TEST(ManualBuild, BothGuides_AreBuiltBesideTheProgram)
{
    for (const char *language : {"de", "en"}) {
        // TK_BIN_DIR gives the build's output folder, and manualPath builds the guide's file name
        // there for each language.
        QFile guide(manualPath(qEnvironmentVariable("TK_BIN_DIR"), language));
        ASSERT_TRUE(guide.open(QIODevice::ReadOnly)) << guide.fileName().toStdString();
        const QByteArray html = guide.readAll();
        EXPECT_TRUE(html.contains(QByteArray("<html lang=\"") + language + "\">"));
        EXPECT_TRUE(html.contains("tkmobil-cli"));
    }
}

#include "test_manual.moc"
