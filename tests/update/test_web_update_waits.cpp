/*
 * Tests how the update check behaves while it waits on slow, unsized, stalled or failing
 * transfers: stopping it mid-download, the progress the view is given, transfer timeouts and the
 * application quitting. WaitTest serves a larger package slowly and lets a test act from the
 * view's onProgress hook, which RecordingView calls after each progress report. A stop or quit
 * then happens while the package transfer is under way. The tests check that no file is kept, that
 * the check returns and that a later check still works.
 */
#include "update/update_fixture.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace
{

using Mode = LocalHttpServer::Mode;

class WaitTest : public UpdateFixture
{
protected:
    void serveSlowPackage()
    {
        // Larger than the default and served slowly, so a test can act from onProgress while the
        // package arrives.
        m_package = packageBytes(4000);
        serveRelease(m_package, Mode::Slow);
    }
    // The package transfer is under way once the view has been raised for it.
    bool packageTransferRunning() const
    {
        // Received must lie strictly between zero and the package size, so a report before the
        // first byte or at the end does not count as mid-transfer.
        return m_view.shown > 0 && !m_view.progress.isEmpty() && m_view.progress.last().first > 0 &&
               m_view.progress.last().first < m_package.size();
    }

    QByteArray m_package;
};

TEST_F(WaitTest, StopDuringSlowDownload_NoMessageNoFileNextCheckWorks)
{
    serveSlowPackage();
    WebUpdateCheck update(m_view, m_dialogs, settings());
    // Stops from inside a progress report once the package is part way received.
    m_view.onProgress = [&] {
        if (packageTransferRunning())
            update.stop();
    };

    update.checkForProgramUpdate();

    EXPECT_TRUE(update.stopped);
    // The question was shown, and stopping adds no further message.
    EXPECT_EQ(m_dialogs.texts(), QStringList{kQuestion});
    EXPECT_EQ(downloadedFiles(), QStringList());

    // The flags start afresh: the next check downloads to the end.
    m_view = RecordingView{};
    // onProgress was reset with the view, so this check is not stopped.
    update.checkForProgramUpdate();
    EXPECT_FALSE(update.stopped);
    EXPECT_TRUE(update.downloadfile);
    EXPECT_EQ(downloadedFiles().size(), 1);
}

TEST_F(WaitTest, SlowDownload_ProgressFollowsTheTransfer)
{
    serveSlowPackage();

    check();

    // More than three reports, so the last three can be taken as the package's.
    ASSERT_GT(m_view.progress.size(), 3);
    const auto packageProgress = m_view.progress.mid(m_view.progress.size() - 3);
    qint64 last = 0;
    for (const auto &[received, total] : packageProgress) {
        EXPECT_EQ(total, m_package.size());
        // Received never goes backwards, and each of these reports carries the package size as
        // total.
        EXPECT_GE(received, last);
        last = received;
    }
    EXPECT_EQ(last, m_package.size());
}

// While the size is unknown the view hears so (-1); at the end the bar is full.
TEST_F(WaitTest, UnsizedDownload_BusyUntilItEndsFull)
{
    m_package = packageBytes(1000);
    // Served without a declared length.
    serveRelease(m_package, Mode::SlowUnsized);

    check();

    ASSERT_FALSE(m_view.progress.isEmpty());
    EXPECT_TRUE(std::any_of(m_view.progress.begin(), m_view.progress.end(),
                            [](const auto &step) { return step.second == -1; }));
    const QPair<qint64, qint64> end{m_package.size(), m_package.size()};
    EXPECT_EQ(m_view.progress.last(), end);
    EXPECT_EQ(downloadedFiles().size(), 1);
}

// A failed transfer ends with an empty bar.
TEST_F(WaitTest, FailedDownload_EndsWithAnEmptyBar)
{
    // The package connection closes after the question was accepted.
    serveRelease(packageBytes(), Mode::Close);

    check();

    ASSERT_FALSE(m_view.progress.isEmpty());
    EXPECT_EQ(m_view.progress.last(), (QPair<qint64, qint64>{0, 0}));
}

struct StallCase {
    const char *name;
    Mode versionMode;
    Mode packageMode;
};

class StallTest : public WaitTest, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(StallTest, TransferTimeout_WarningNoHang)
{
    const QByteArray package = packageBytes();
    serveSigned(releaseVersionFile("202401311300", package), GetParam().versionMode);
    m_server.serve(kPackagePath, package, GetParam().packageMode);
    WebUpdateSettings s = settings();
    // Far below the fixture's 5000 ms, so a stalled transfer times out quickly.
    s.transferTimeoutMs = 500;

    check(std::move(s));

    EXPECT_EQ(m_dialogs.shown.last().text, kConnectionWarning);
    EXPECT_EQ(downloadedFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         ::testing::Values(StallCase{"VersionFile", Mode::Stall, Mode::Normal},
                                           StallCase{"Package", Mode::Normal, Mode::Stall}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WaitTest, ApplicationQuits_EveryWaitEnds)
{
    serveSlowPackage();
    WebUpdateCheck update(m_view, m_dialogs, settings());
    bool returned = false;
    m_view.onProgress = [&] {
        if (packageTransferRunning())
            QCoreApplication::quit();
    };
    // Started from the event loop, so exec is running when the check waits and quit can reach it.
    QTimer::singleShot(0, [&] {
        update.checkForProgramUpdate();
        returned = true;
    });
    // Guards the test against a wait that does not end.
    QTimer guard;
    guard.setSingleShot(true);
    // Exit code 2 tells the guard firing apart from quit.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(20000);

    // 0 means the loop ended through quit, not through the guard.
    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(returned);
    EXPECT_TRUE(update.stopped);
    EXPECT_EQ(downloadedFiles(), QStringList());
}

} // namespace
