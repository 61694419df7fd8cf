#include "app/single_instance.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Each test runs the probe program under its own runtime folder, so the lock files
// and sockets of other runs do not meet it.
class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
    }

    void TearDown() override
    {
        for (auto &p : processes) {
            p->closeWriteChannel();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }

    QProcess *start(const QString &program, const QStringList &arguments = {})
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess *p = processes.back().get();
        p->setProcessEnvironment(env);
        p->start(program, arguments);
        return p;
    }

    // Waits for the next line of output; empty when none came in time.
    static QByteArray nextLine(QProcess *p, int ms = 10000)
    {
        while (!p->canReadLine() && p->waitForReadyRead(ms)) {
        }
        return p->readLine().trimmed();
    }

    // A copy of the probe program at another path.
    QString copyOfProbe(const QString &name)
    {
        QString path = copies.filePath(name);
        EXPECT_TRUE(QFile::copy(TK_PROBE, path));
        QFile::setPermissions(path, QFile::permissions(TK_PROBE));
        return path;
    }

    QTemporaryDir runtime;
    QTemporaryDir copies;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST(SingleInstanceKey, SamePathInAnyCase_SameKey)
{
    const QString key = SingleInstance("/opt/TKMobil/tkmobil").key();
    EXPECT_EQ(SingleInstance("/opt/tkmobil/TKMOBIL").key(), key);
    EXPECT_NE(SingleInstance("/opt/tkmobil2/tkmobil").key(), key);
}

TEST_F(SingleInstanceTest, SecondCopyFromSamePath_RaisesFirstAndExitsZero)
{
    QProcess *first = start(TK_PROBE);
    ASSERT_EQ(nextLine(first), "first");

    for (int round = 0; round < 2; ++round) {
        QProcess *second = start(TK_PROBE);
        ASSERT_TRUE(second->waitForFinished(10000));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        EXPECT_EQ(second->readAllStandardOutput().trimmed(), "second");
        EXPECT_EQ(nextLine(first), "raised");
    }
}

// The program listens only once its window is on screen: a copy started before then keeps
// asking, and still raises the first and ends.
TEST_F(SingleInstanceTest, SecondCopyBeforeTheFirstListens_StillRaisesIt)
{
    QProcess *first = start(TK_PROBE, {"--listen-after", "600"});
    ASSERT_EQ(nextLine(first), "first");
    QProcess *second = start(TK_PROBE);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardOutput().trimmed(), "second");
    EXPECT_EQ(nextLine(first), "raised");
}

TEST_F(SingleInstanceTest, CopiesFromTwoPaths_BothRun)
{
    QProcess *first = start(TK_PROBE);
    ASSERT_EQ(nextLine(first), "first");
    QProcess *other = start(copyOfProbe("probe-elsewhere"));
    EXPECT_EQ(nextLine(other), "first");
}

TEST_F(SingleInstanceTest, CrashedFirstCopy_DoesNotBlockTheNext)
{
    QProcess *crashed = start(TK_PROBE);
    ASSERT_EQ(nextLine(crashed), "first");
    crashed->kill(); // leaves its lock file and socket behind
    crashed->waitForFinished(3000);

    QProcess *next = start(TK_PROBE);
    ASSERT_EQ(nextLine(next), "first");
    QProcess *second = start(TK_PROBE);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->readAllStandardOutput().trimmed(), "second");
    EXPECT_EQ(nextLine(next), "raised");
}

} // namespace
