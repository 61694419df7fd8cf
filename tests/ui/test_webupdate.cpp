/*
 * Drives the self-update window through its layout, its showing for a manual check, its closing
 * and the outcomes of Start or checkForProgramUpdate against the fixture's local HTTP server. Each
 * test first decides what the server serves for the version file, signature and package, and how
 * it fails, then acts on the window. It then checks the status text, progress bar, Start button,
 * recorded dialog texts and downloaded files. Tests that need other settings or another server
 * build a window of their own on the stack instead of using m_form.
 */
#include "ui/self_update_window.h"
#include "update/update_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace
{

class WebUpdateWindowTest : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        // The parent gets a fixed place and is shown before the window is built, because the
        // centring check measures against its frame geometry.
        m_mainWindow.setGeometry(100, 80, 800, 600);
        m_mainWindow.show();
        // Built only after the fixture's SetUp, since it takes the fixture's recording dialogs and
        // settings.
        m_form = std::make_unique<SelfUpdateWindow>(m_dialogs, settings(), &m_mainWindow);
    }

    QWidget m_mainWindow;
    std::unique_ptr<SelfUpdateWindow> m_form;
};

TEST_F(WebUpdateWindowTest, Created_LayoutAndInitialState)
{
    // The window's own size is checked exactly, while the children below are checked only as
    // minimums.
    EXPECT_EQ(m_form->size(), QSize(253, 158));
    EXPECT_EQ(m_form->windowTitle(), "Web-Update");
    EXPECT_TRUE(m_form->windowFlags() & Qt::Tool);
    EXPECT_EQ(m_form->font().pointSize(), 8);
    EXPECT_EQ(m_form->programLabel->text(), "Web-Updater: ");
    EXPECT_TRUE(m_form->statusLabel->text().isEmpty());
    EXPECT_TRUE(m_form->Startbutton->isHidden());
    EXPECT_TRUE(m_form->Startbutton->isDefault());
    EXPECT_EQ(m_form->BtnClose->toolTip(), "Close window");

    const struct {
        const char *name;
        QRect rect;
    } places[] = {
        {"HeaderPanel", {0, 0, 253, 41}},   {"HeaderIcon", {4, 4, 32, 32}},
        {"WhitePanel", {0, 41, 253, 80}},   {"downloadProgress", {8, 57, 233, 17}},
        {"Startbutton", {87, 127, 75, 25}}, {"BtnClose", {170, 127, 75, 25}},
    };
    // The sizes are the layout's minimums: a longer text may widen a control.
    m_form->show();
    // Lets the layout run after show, so the widths and heights measured below are the laid-out
    // ones.
    QApplication::processEvents();
    for (const auto &place : places) {
        const auto *widget = m_form->findChild<QWidget *>(place.name);
        ASSERT_TRUE(widget) << place.name;
        EXPECT_GE(widget->width(), place.rect.width()) << place.name;
        EXPECT_GE(widget->height(), place.rect.height()) << place.name;
    }
    const auto *title = m_form->findChild<QLabel *>("HeaderTitle");
    EXPECT_EQ(title->text(), "Web Update");
    EXPECT_TRUE(title->font().bold());
}

TEST_F(WebUpdateWindowTest, ShownForManualCheck_CentredOnceStartHiddenOnClose)
{
    m_form->statusLabel->setText("old status");
    m_form->downloadProgress->setValue(40);

    m_form->showForManualCheck();

    EXPECT_TRUE(m_form->isVisible());
    EXPECT_TRUE(m_form->Startbutton->isVisible());
    EXPECT_TRUE(m_form->statusLabel->text().isEmpty());
    EXPECT_EQ(m_form->programLabel->text(), "Web-Updater");
    EXPECT_EQ(m_form->downloadProgress->value(), 0);
    // A tolerance of 2 in Manhattan length allows for half-pixel rounding when an odd width or
    // height is centred.
    const QPoint offset = m_form->frameGeometry().center() - m_mainWindow.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2);

    // The window is moved before it is hidden, to prove that a second showing keeps the user's
    // place and does not centre it again.
    m_form->move(m_form->pos() + QPoint(30, 20));
    const QPoint moved = m_form->pos();
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_TRUE(m_form->Startbutton->isHidden());

    m_form->showForManualCheck();
    EXPECT_EQ(m_form->pos(), moved);
    m_form->close();
    EXPECT_TRUE(m_form->Startbutton->isHidden());
}

TEST_F(WebUpdateWindowTest, StartWithEqualStamps_NoUpdateStartEnabledAgain)
{
    // The installed stamp equals the served one, so the check ends with "no update" and shows no
    // dialog.
    installStamp("202401311259");
    serveSigned(releaseVersionFile("202401311259", packageBytes()));
    m_form->showForManualCheck();

    QTest::mouseClick(m_form->Startbutton, Qt::LeftButton);

    EXPECT_EQ(m_form->statusLabel->text(), "No update is needed");
    EXPECT_EQ(m_form->programLabel->text(), "Program: \"Tarvesk Mobil Setup\"");
    EXPECT_TRUE(m_form->Startbutton->isEnabled());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

// A transfer that fails reports no size; a bar with a maximum of 0 would spin as busy for
// ever after the check has ended.
TEST_F(WebUpdateWindowTest, NoServer_CheckUpdateSaysSoAtOnceStartDisabled)
{
    // A copy of the settings with no base URL; m_form was built with the fixture's unchanged
    // settings, so a separate window is needed.
    WebUpdateSettings s = settings();
    s.baseUrl.clear();
    SelfUpdateWindow form(m_dialogs, std::move(s), &m_mainWindow);

    form.showForManualCheck();

    EXPECT_EQ(form.statusLabel->text(), "This build has no update server.");
    EXPECT_TRUE(form.Startbutton->isVisible());
    EXPECT_FALSE(form.Startbutton->isEnabled());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    // The window never contacted the server at all.
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(WebUpdateWindowTest, FailedVersionFile_BarLeftEmptyNotBusy)
{
    // A 404 and a connection dropped without an answer are both tried; closing after each lets the
    // next showing start from a reset bar.
    for (const auto mode : {LocalHttpServer::Mode::NotFound, LocalHttpServer::Mode::Close}) {
        m_server.serve(kVersionPath, {}, mode);
        m_form->showForManualCheck();

        QTest::mouseClick(m_form->Startbutton, Qt::LeftButton);

        // A maximum above 0 means the bar is not left in Qt's busy mode.
        EXPECT_GT(m_form->downloadProgress->maximum(), 0) << int(mode);
        m_form->close();
    }
}

// Close, Escape and the close box all stop the transfer: a window that disappears must not
// go on downloading and then end the program.
TEST_F(WebUpdateWindowTest, CloseDuringSlowDownload_NoMessageNoFileProgramRuns)
{
    // Three ways of closing, each run against the same slow release.
    const std::pair<const char *, std::function<void(SelfUpdateWindow &)>> ways[] = {
        {"Close", [](SelfUpdateWindow &w) { QTest::mouseClick(w.BtnClose, Qt::LeftButton); }},
        {"Escape", [](SelfUpdateWindow &w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"close box", [](SelfUpdateWindow &w) { w.close(); }},
    };
    const QByteArray setup = packageBytes(4000);
    // Slow mode sends 64 bytes every 20 ms, so the 4000-byte package takes about 63 pieces and
    // gives time to close midway.
    serveRelease(setup, LocalHttpServer::Mode::Slow);
    for (const auto &[way, closeWindow] : ways) {
        SCOPED_TRACE(way);
        m_dialogs.shown.clear();
        int total = 0;
        // Closes the window on the first progress value seen while downloading; the check on total
        // makes it fire once per way. The init-capture names the structured binding, which a
        // lambda cannot capture by plain name before C++20.
        const auto watch = QObject::connect(
            m_form->downloadProgress, &QProgressBar::valueChanged,
            [&, &closeWindow = closeWindow](int value) {
                if (value > 0 && m_form->statusLabel->text() == "Downloading update" && !total) {
                    total = m_form->downloadProgress->maximum();
                    closeWindow(*m_form);
                }
            });

        // Returns only after the check has ended, so the expectations below see its final state.
        m_form->checkForProgramUpdate();
        QObject::disconnect(watch);

        // The bar's maximum, read at the first progress step, equals the package size, so it was
        // sized from the announced length.
        EXPECT_EQ(total, setup.size());
        EXPECT_FALSE(m_form->isVisible());
        // Only the question was shown: no message followed the closing.
        EXPECT_EQ(m_dialogs.texts(), QStringList{kQuestion});
        EXPECT_EQ(downloadedFiles(), QStringList());

        // "Check Update" brings it back with Start.
        m_form->showForManualCheck();
        EXPECT_TRUE(m_form->Startbutton->isVisible());
        m_form->hide();
    }
}

TEST_F(WebUpdateWindowTest, UnsizedDownload_BarBusyWhileItRuns)
{
    const QByteArray setup = packageBytes(1000);
    serveRelease(setup, LocalHttpServer::Mode::SlowUnsized);
    bool busySeen = false;
    QTimer probe;
    // Polls every 5 ms during the download; a maximum of 0 while downloading means the bar is in
    // busy mode. The 1000-byte body arrives in 16 pieces over about 320 ms, giving the probe many
    // chances.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (m_form->statusLabel->text() == "Downloading update" &&
            m_form->downloadProgress->maximum() == 0)
            busySeen = true;
    });
    probe.start(5);

    m_form->checkForProgramUpdate();

    EXPECT_TRUE(busySeen);
    // Once the unsized body has ended, the bar is sized to what was received and shown full.
    EXPECT_EQ(m_form->downloadProgress->maximum(), setup.size());
    EXPECT_EQ(m_form->downloadProgress->value(), setup.size());
}

TEST_F(WebUpdateWindowTest, AcceptedDownload_WindowShownBarFullFileNamed)
{
    const QByteArray package = packageBytes();
    serveRelease(package);

    m_form->checkForProgramUpdate();

    EXPECT_TRUE(m_form->isVisible());
    EXPECT_EQ(m_form->statusLabel->text(), "Update downloaded and verified");
    EXPECT_EQ(m_form->downloadProgress->maximum(), package.size());
    EXPECT_EQ(m_form->downloadProgress->value(), package.size());
    ASSERT_EQ(downloadedFiles().size(), 1);
    // The final message names the one file that was downloaded.
    EXPECT_TRUE(m_dialogs.shown.last().text.endsWith(downloadedFiles().first()));
}

// Through the window, against the local server, with the test key as the build's key: an
// unsigned, a wrong-key and a tampered release are never downloaded, only the version file
// and its signature are asked for; Start reports it in a message.
TEST_F(WebUpdateWindowTest, StartWithUntrustedRelease_OnlyVersionFileAndSignatureAsked)
{
    const QByteArray package = packageBytes();
    const QByteArray body = releaseVersionFile("202401311300", package);
    const struct {
        const char *name;
        QByteArray signature; // empty: none served
        QByteArray served;
    } cases[] = {
        {"unsigned", {}, body},
        {"wrong key", strangerKey().sign(body), body},
        {"tampered", trustedKey().sign(body), QByteArray(body).replace("Size=", "Size=1")},
    };
    m_server.serve(kPackagePath, package);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server for each case, so requestedPaths holds only that case's requests.
        LocalHttpServer server;
        server.serve(kVersionPath, c.served);
        // In the unsigned case the signature path is not in the table, so the server answers it
        // with 404.
        if (!c.signature.isEmpty())
            server.serve(kSignaturePath, c.signature);
        WebUpdateSettings s = settings();
        s.baseUrl = server.baseUrl();
        SelfUpdateWindow form(m_dialogs, std::move(s), &m_mainWindow);
        m_dialogs.shown.clear();
        form.showForManualCheck();

        QTest::mouseClick(form.Startbutton, Qt::LeftButton);

        // The signature is asked for even when none is served, and the package path is never
        // requested.
        EXPECT_EQ(server.requestedPaths(), (QList<QByteArray>{kVersionPath, kSignaturePath}));
        EXPECT_EQ(form.statusLabel->text(), kNotVerifiedStatus);
        EXPECT_EQ(m_dialogs.texts(), QStringList{kUnverified});
        EXPECT_TRUE(form.Startbutton->isEnabled());
        EXPECT_EQ(downloadedFiles(), QStringList());
    }
}

} // namespace
