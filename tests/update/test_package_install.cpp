/*
 * Tests when the program counts as installed from its Debian package and what the update does
 * then. runsFromPackage checks the program's path against a dpkg file list, and
 * aptInstallCommandLine builds the command a user can type. InstallTest drives the whole check
 * through UpdateFixture, with a script named pkexec placed first on PATH. That script stores its
 * arguments and a copy of the .deb it was given, so each test reads back what the installer
 * received. STANDIN_EXIT and STANDIN_OUTPUT decide how the script ends.
 */
#include "update/package_install.h"
#include "update/update_fixture.h"

#include <QFileInfo>

namespace
{

TEST(RunsFromPackage, OnlyAProgramThatDpkgListsAsThePackages)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("bin/tkmobil");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("bin")));
    // An empty file is enough: only its path and the symlink to it matter.
    QFile(program).open(QIODevice::WriteOnly);
    QFile::link(program, dir.filePath("tkmobil-link"));
    const auto listWith = [&](const QByteArray &lines) {
        QFile list(dir.filePath("tkmobil.list"));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write(lines);
        return list.fileName();
    };

    // One path per line, as in dpkg's .list files, with the program listed among directory
    // entries.
    const QByteArray listed = "/.\n/usr\n" + program.toUtf8() + "\n/usr/share/tkmobil\n";
    EXPECT_TRUE(runsFromPackage(program, listWith(listed)));
    // The symlink resolves to the listed program, so it counts as well.
    EXPECT_TRUE(runsFromPackage(dir.filePath("tkmobil-link"), listWith(listed)));
    EXPECT_FALSE(runsFromPackage(program, listWith("/.\n/usr/bin/tkmobil\n")));
    // A path absent from the list is refused even when the list ends in a blank line. A missing
    // list file means the program is not from a package.
    EXPECT_FALSE(runsFromPackage(dir.filePath("bin/other"), listWith(listed + "\n")));
    EXPECT_FALSE(runsFromPackage(program, dir.filePath("missing.list")));
}

TEST(AptInstallCommandLine, QuotedForTheShell)
{
    EXPECT_EQ(aptInstallCommandLine("/home/tech/.cache/tkmobil/updates/tkmobil-Ab3.deb"),
              "sudo apt-get install -y /home/tech/.cache/tkmobil/updates/tkmobil-Ab3.deb");
    // A path with a space or an apostrophe is wrapped in single quotes, and each apostrophe
    // becomes '\''. A plain path stays bare.
    EXPECT_EQ(aptInstallCommandLine("/home/Max Müller/it's.deb"),
              "sudo apt-get install -y '/home/Max Müller/it'\\''s.deb'");
}

// Installed from the package, with a stand-in pkexec on PATH that records how it was
// started and the file it was given, and ends as told.
class InstallTest : public UpdateFixture
{
protected:
    void SetUp() override
    {
        UpdateFixture::SetUp();
        m_path = qgetenv("PATH");
        m_record = m_bin.filePath("pkexec-ran");
        QFile script(m_bin.filePath("pkexec"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // $4 is the .deb that follows apt-get install -y. The script prints a line as apt-get
        // would, then STANDIN_OUTPUT, and exits with STANDIN_EXIT, or 0 if it is unset.
        script.write("#!/bin/sh\n"
                     "printf '%s\\n' \"$@\" > '" +
                     m_record.toUtf8() +
                     "'\n"
                     "cp \"$4\" '" +
                     m_record.toUtf8() +
                     ".package'\n"
                     "echo 'Reading package lists...'\n"
                     "echo \"$STANDIN_OUTPUT\"\n"
                     "exit ${STANDIN_EXIT:-0}\n");
        script.close();
        script.setPermissions(script.permissions() | QFile::ExeOwner);
        // The script's folder goes first on PATH so it is found before any other pkexec; TearDown
        // restores the saved PATH.
        qputenv("PATH", m_bin.path().toUtf8() + ":" + m_path);
        serveRelease(m_package);
    }
    void TearDown() override
    {
        qputenv("PATH", m_path);
        qunsetenv("STANDIN_EXIT");
        qunsetenv("STANDIN_OUTPUT");
    }

    WebUpdateSettings installedSettings()
    {
        WebUpdateSettings s = settings();
        s.runsFromPackage = true;
        return s;
    }

    // Returns one argument per line, as the script's printf wrote them, or an empty list if the
    // script never ran.
    QStringList pkexecArguments() const
    {
        QFile record(m_record);
        if (!record.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(record.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QByteArray installedBytes() const
    {
        QFile file(m_record + ".package");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray m_path;
    QTemporaryDir m_bin;
    QString m_record;
    const QByteArray m_package = packageBytes();
};

const QString kInstallQuestion =
    "Install version 2.5.0 now? The system asks for an administrator's password.";
const QString kRestartQuestion = "Version 2.5.0 has been installed. Restart the program now?";

TEST_F(InstallTest, Agreed_PkexecAptGetWithTheVerifiedFileThenRestart)
{
    m_dialogs.answers = {mbYes, mbYes, mbYes}; // download, install, restart

    check(installedSettings());

    const QStringList arguments = pkexecArguments();
    ASSERT_EQ(arguments.size(), 4);
    EXPECT_EQ(arguments.mid(0, 3), (QStringList{"apt-get", "install", "-y"}));
    EXPECT_EQ(QFileInfo(arguments[3]).path(), m_downloadFolder);
    EXPECT_TRUE(arguments[3].endsWith(".deb"));
    // The installer got exactly the served bytes, so the verified download itself was passed on.
    EXPECT_EQ(installedBytes(), m_package);
    EXPECT_EQ(m_dialogs.texts(), (QStringList{kQuestion, kInstallQuestion, kRestartQuestion}));
    EXPECT_EQ(m_view.status, "Update installed");
    EXPECT_EQ(m_restarts, 1);
    // Installed: the download has done its work.
    EXPECT_EQ(downloadedFiles(), QStringList());
}

TEST_F(InstallTest, InstalledRestartDeclined_ProgramGoesOn)
{
    m_dialogs.answers = {mbYes, mbYes, mbNo};

    check(installedSettings());

    EXPECT_EQ(pkexecArguments().size(), 4);
    EXPECT_EQ(m_restarts, 0);
}

TEST_F(InstallTest, InstallDeclined_NothingStartedFileKept)
{
    m_dialogs.answers = {mbYes, mbNo};

    check(installedSettings());

    EXPECT_TRUE(pkexecArguments().isEmpty());
    EXPECT_EQ(m_view.status, "Update available");
    EXPECT_EQ(downloadedFiles().size(), 1);
}

// The installer's outcome reaches the user; the verified file stays for another try.
TEST_F(InstallTest, InstallerFails_OutcomeShownFileKept)
{
    // Exit codes 126 and 127 each get their own text. Any other code shows the code and the
    // installer's merged output, with its last newline dropped.
    const struct {
        const char *exitCode;
        QString message;
    } cases[] = {
        {"126", "The installation was cancelled."},
        {"127", "The system did not allow the installation."},
        {"100", "The installation failed (exit code 100):\nReading package lists...\n"
                "E: Unable to locate a dependency"},
    };
    qputenv("STANDIN_OUTPUT", "E: Unable to locate a dependency");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.exitCode);
        qputenv("STANDIN_EXIT", c.exitCode);
        // The fixture is reused across cases, so earlier dialogs are cleared; each run of the
        // script overwrites its record.
        m_dialogs.shown.clear();
        m_dialogs.answers = {mbYes, mbYes};

        check(installedSettings());

        EXPECT_EQ(pkexecArguments().size(), 4);
        ASSERT_FALSE(m_dialogs.shown.isEmpty());
        EXPECT_EQ(m_dialogs.shown.last().text, c.message);
        EXPECT_EQ(m_dialogs.shown.last().kind, MessageKind::Warning);
        EXPECT_EQ(m_restarts, 0);
        // Each failed try leaves exactly one verified file for the next one.
        EXPECT_EQ(downloadedFiles().size(), 1);
    }
}

TEST_F(InstallTest, PkexecMissing_TheCommandToType)
{
    QTemporaryDir emptyBin;
    // PATH holds only an empty folder now, so no pkexec can be found.
    qputenv("PATH", emptyBin.path().toUtf8());
    m_dialogs.answers = {mbYes, mbYes};

    check(installedSettings());

    ASSERT_EQ(downloadedFiles().size(), 1);
    const QString file = QDir(m_downloadFolder).filePath(downloadedFiles().first());
    EXPECT_EQ(m_dialogs.shown.last().text,
              "pkexec is not installed. To install the update, run:\nsudo apt-get install -y " +
                  file);
    EXPECT_TRUE(pkexecArguments().isEmpty());
}

// Started from a build tree nothing is installed, whatever pkexec there is.
TEST_F(InstallTest, BuildTree_NothingInstalled)
{
    // settings() leaves runsFromPackage unset, as for a build tree.
    check(settings());

    EXPECT_TRUE(pkexecArguments().isEmpty());
    EXPECT_TRUE(m_dialogs.shown.last().text.startsWith(
        "Version 2.5.0 has been downloaded and verified. It lies in:\n"));
    EXPECT_EQ(downloadedFiles().size(), 1);
}

} // namespace
