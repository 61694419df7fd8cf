// The program started twice: from one program file the second copy raises the first and
// ends with 0; from two program files both run.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_program = qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil";
        ASSERT_TRUE(QFile::exists(m_program)) << "build the tkmobil target first";
    }

    // A copy of the program in its own folder (the program file's path tells copies apart),
    // with the network library it loads from beside itself.
    QString installCopy(const QString &folder)
    {
        QString target = m_dir.filePath(folder + "/tkmobil");
        QDir().mkpath(m_dir.filePath(folder));
        EXPECT_TRUE(QFile::copy(m_program, target));
        const QString library = QStringLiteral("libtkmobil-network.so");
        EXPECT_TRUE(QFile::copy(QFileInfo(m_program).dir().filePath(library),
                                m_dir.filePath(folder + "/" + library)));
        return target;
    }

    // Started with its own configuration and runtime folders, logging the shell's messages.
    std::unique_ptr<QProcess> start(const QString &program)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", m_dir.path());
        env.insert("TKMOBIL_SHARED_DOCUMENTS", m_dir.filePath("documents"));
        env.insert("QT_LOGGING_RULES", "tk.ui.shell.info=true");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    // Waits until the copy's output holds text (it prints as it runs).
    static bool waitForOutput(QProcess &process, const QByteArray &text, QByteArray &seen)
    {
        for (int i = 0; i < 100 && !seen.contains(text); ++i) {
            process.waitForReadyRead(100);
            seen += process.readAll();
        }
        return seen.contains(text);
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

    QTemporaryDir m_dir;
    QString m_program;
};

TEST_F(SingleInstanceTest, SecondCopyOfOneFile_RaisesFirstAndEndsWithZero)
{
    const QString program = installCopy("a");
    auto first = start(program);
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(*first, "the first copy", firstOutput)) << firstOutput.toStdString();

    auto second = start(program);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitForOutput(*first, "asked this one to come forward", firstOutput))
        << firstOutput.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

TEST_F(SingleInstanceTest, CopiesOfTwoFiles_BothRun)
{
    auto first = start(installCopy("a"));
    QByteArray firstOutput;
    ASSERT_TRUE(waitForOutput(*first, "the first copy", firstOutput)) << firstOutput.toStdString();
    auto second = start(installCopy("b"));
    EXPECT_FALSE(second->waitForFinished(4000)) << second->readAll().toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_EQ(second->state(), QProcess::Running);
    stop(*second);
    stop(*first);
}

} // namespace
