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
    void serveSlowSetup()
    {
        m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"));
        m_setup = setupScript() + "# " + QByteArray(4000, 'x') + "\n";
        m_server.serve("/downloads/setup.sh", m_setup, Mode::Slow);
    }
    // The setup transfer is under way once the view has been raised for it.
    bool setupTransferRunning() const { return m_view.shown > 0 && m_view.progress.size() > 2; }

    QByteArray m_setup;
};

TEST_F(WaitTest, StopDuringSlowDownload_NoMessageNoFileNextCheckWorks)
{
    serveSlowSetup();
    WebUpdateCheck update(m_view, m_dialogs, settings());
    m_view.onProgress = [&] {
        if (setupTransferRunning())
            update.stop();
    };

    update.CheckAutoUpdate();

    EXPECT_TRUE(update.stopped);
    EXPECT_EQ(m_dialogs.texts(), QStringList{kQuestion});
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(tempFiles(), QStringList());

    // The flags start afresh: the next check downloads to the end.
    m_view = RecordingView{};
    update.CheckAutoUpdate();
    EXPECT_FALSE(update.stopped);
    EXPECT_EQ(m_started.size(), 1);
    EXPECT_TRUE(setupRan());
    EXPECT_EQ(m_ended, 1);
}

TEST_F(WaitTest, SlowDownload_ProgressFollowsTheTransfer)
{
    serveSlowSetup();

    check();

    ASSERT_GT(m_view.progress.size(), 3);
    const auto setupProgress = m_view.progress.mid(m_view.progress.size() - 3);
    qint64 last = 0;
    for (const auto &[received, total] : setupProgress) {
        EXPECT_EQ(total, m_setup.size());
        EXPECT_GE(received, last);
        last = received;
    }
    EXPECT_EQ(last, m_setup.size());
}

// While the size is unknown the view hears so (-1); at the end the bar is full.
TEST_F(WaitTest, UnsizedDownload_BusyUntilItEndsFull)
{
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"));
    m_setup = setupScript() + "# " + QByteArray(1000, 'x') + "\n";
    m_server.serve("/downloads/setup.sh", m_setup, Mode::SlowUnsized);

    check();

    ASSERT_FALSE(m_view.progress.isEmpty());
    EXPECT_TRUE(std::any_of(m_view.progress.begin(), m_view.progress.end(),
                            [](const auto &step) { return step.second == -1; }));
    const QPair<qint64, qint64> end{m_setup.size(), m_setup.size()};
    EXPECT_EQ(m_view.progress.last(), end);
    EXPECT_EQ(m_started.size(), 1);
}

// A failed transfer ends with an empty bar.
TEST_F(WaitTest, FailedDownload_EndsWithAnEmptyBar)
{
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"));
    m_server.serve("/downloads/setup.sh", {}, Mode::Close);

    check();

    ASSERT_FALSE(m_view.progress.isEmpty());
    EXPECT_EQ(m_view.progress.last(), (QPair<qint64, qint64>{0, 0}));
}

struct StallCase {
    const char *name;
    Mode versionMode;
    Mode setupMode;
};

class StallTest : public WaitTest, public ::testing::WithParamInterface<StallCase>
{
};

TEST_P(StallTest, TransferTimeout_WarningNoHang)
{
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"), GetParam().versionMode);
    m_server.serve("/downloads/setup.sh", setupScript(), GetParam().setupMode);
    WebUpdateSettings s = settings();
    s.transferTimeoutMs = 500;

    check(std::move(s));

    EXPECT_EQ(m_dialogs.shown.last().text, kConnectionWarning);
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(tempFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Stalls, StallTest,
                         ::testing::Values(StallCase{"VersionFile", Mode::Stall, Mode::Normal},
                                           StallCase{"Setup", Mode::Normal, Mode::Stall}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(WaitTest, ApplicationQuits_EveryWaitEnds)
{
    serveSlowSetup();
    WebUpdateCheck update(m_view, m_dialogs, settings());
    bool returned = false;
    m_view.onProgress = [&] {
        if (setupTransferRunning())
            QCoreApplication::quit();
    };
    QTimer::singleShot(0, [&] {
        update.CheckAutoUpdate();
        returned = true;
    });
    // Guards the test against a wait that does not end.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(2); });
    guard.start(20000);

    EXPECT_EQ(QCoreApplication::exec(), 0);

    EXPECT_TRUE(returned);
    EXPECT_TRUE(update.stopped);
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(tempFiles(), QStringList());
}

} // namespace
