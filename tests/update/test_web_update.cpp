#include "update/update_fixture.h"

#include <QRegularExpression>

namespace
{

// Decisions from the two stamps; the user declines every offered download.
struct DecisionCase {
    const char *name;
    const char *installed; // nullptr: no installed version file
    QByteArray server;
    QString status;
    bool warning;
    bool offered;
};

class DecisionTest : public UpdateFixture, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(DecisionTest, StatusMessageAndOffer)
{
    const DecisionCase &c = GetParam();
    if (c.installed)
        installStamp(c.installed);
    m_server.serve("/downloads/tkmobil.ver", c.server);
    m_dialogs.answer = mbNo;

    check();

    EXPECT_EQ(m_view.programLine, "Program: \"Tarvesk Mobil Setup\"");
    EXPECT_EQ(m_view.status, c.status);
    QStringList expected;
    if (c.offered)
        expected << kQuestion;
    if (c.warning)
        expected << kConnectionWarning;
    EXPECT_EQ(m_dialogs.texts(), expected);
    EXPECT_TRUE(m_started.isEmpty());
    // Neither the version file copy nor the setup's reserved name is left behind.
    EXPECT_EQ(tempFiles(), QStringList());
}

const QString kNoUpdate = QStringLiteral("No update is needed");
const QString kNoInfo = QStringLiteral("No update information available");
const QString kAvailable = QStringLiteral("Update available");
const QString kSearching = QStringLiteral("Searching for information");

INSTANTIATE_TEST_SUITE_P(
    Stamps, DecisionTest,
    ::testing::Values(
        DecisionCase{"Equal", "202401311259", versionFile("202401311259"), kNoUpdate, false, false},
        DecisionCase{"OneMinuteLater", "202401311259", versionFile("202401311300"), kAvailable,
                     false, true},
        DecisionCase{"Earlier", "202401311259", versionFile("202312311259"), kNoUpdate, false,
                     false},
        DecisionCase{"NoInstalledOldestOnServer", nullptr, versionFile("000101010101"), kNoUpdate,
                     false, false},
        DecisionCase{"NoInstalledLaterOnServer", nullptr, versionFile("000101010102"), kAvailable,
                     false, true},
        DecisionCase{"InstalledInvalid", "202413010000", versionFile("000101010102"), kAvailable,
                     false, true},
        DecisionCase{"TenDigits", "202401311259", versionFile("2024013113"), kSearching, true,
                     false},
        DecisionCase{"NoSuchDate", "202401311259", versionFile("202402300000"), kSearching, true,
                     false},
        DecisionCase{"Letter", "202401311259", versionFile("20240131130a"), kNoInfo, false, false},
        DecisionCase{"NoStamp", "202401311259", "[info]\nVersion=9\nFilename=setup.sh\n", kNoInfo,
                     false, false},
        DecisionCase{"ErrorPageAsVersionFile", "202401311259",
                     "<html><body>Service unavailable</body></html>", kNoInfo, false, false},
        DecisionCase{"LowerVersionLaterStamp", "202401311259",
                     "[info]\nVersion=0.1\nFilename=setup.sh\nFileStamp=202401311300\n", kAvailable,
                     false, true},
        DecisionCase{"NamesWithoutCase", "202401311259",
                     "[INFO]\nFILENAME=setup.sh\nfilestamp=202401311300\n", kAvailable, false,
                     true},
        DecisionCase{"LaterWithoutFilename", "202401311259", "[info]\nFileStamp=202401311300\n",
                     kNoInfo, false, false},
        DecisionCase{
            "VersionFileOver64KiB", "202401311259",
            versionFile("202401311300", ";" + QByteArray(qsizetype(64) * 1024, 'x') + "\n"),
            kNoInfo, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UpdateFixture, CompletedDownload_SetupStartedProgramEnded)
{
    installStamp("202401311259");
    const QByteArray script = setupScript();
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"));
    m_server.serve("/downloads/setup.sh", script);

    check();

    EXPECT_EQ(m_view.status, "Downloading update");
    EXPECT_EQ(m_view.shown, 1);
    ASSERT_EQ(m_dialogs.shown.size(), 2);
    EXPECT_EQ(m_dialogs.shown[1].text, "Download with success.\rApplication will be closed now");
    EXPECT_EQ(m_dialogs.shown[1].kind, MessageKind::Confirmation);
    EXPECT_EQ(m_dialogs.shown[1].buttons, mbOK);
    EXPECT_EQ(m_dialogs.shown[1].placement, MessagePlacement::CentredOnActiveWindow);

    ASSERT_EQ(m_started.size(), 1);
    const QString setup = m_started.first();
    EXPECT_TRUE(QRegularExpression("^" + QRegularExpression::escape(m_tempDir.path()) +
                                   "/TKMobil\\.exe\\.[^/]+\\.exe$")
                    .match(setup)
                    .hasMatch())
        << setup.toStdString();
    // Only the setup is left: the version file copy and the reserved name are gone.
    EXPECT_EQ(tempFiles(), QStringList{QFileInfo(setup).fileName()});
    QFile file(setup);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), script);
    EXPECT_TRUE(setupRan());
    EXPECT_EQ(m_ended, 1);

    ASSERT_EQ(m_server.requests().size(), 2);
    for (const auto &request : m_server.requests())
        EXPECT_EQ(request.userAgent, "Tarvesk Mobil Rarevavuzuve");
    ASSERT_FALSE(m_view.progress.isEmpty());
    EXPECT_EQ(m_view.progress.last(), qMakePair(qint64(script.size()), qint64(script.size())));
}

// The version file may name the setup's SHA-256; a setup that differs is never started.
struct ChecksumCase {
    const char *name;
    bool correct;
    bool uppercase;
};

class ChecksumTest : public UpdateFixture, public ::testing::WithParamInterface<ChecksumCase>
{
};

TEST_P(ChecksumTest, OnlyAMatchingSetupIsStarted)
{
    const QByteArray script = setupScript();
    QByteArray sha = sha256Hex(GetParam().correct ? script : script + "tampered");
    if (GetParam().uppercase)
        sha = sha.toUpper();
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300", "SHA256=" + sha + "\r\n"));
    m_server.serve("/downloads/setup.sh", script);

    check();

    if (GetParam().correct) {
        EXPECT_EQ(m_started.size(), 1);
        EXPECT_EQ(m_ended, 1);
    } else {
        EXPECT_TRUE(m_started.isEmpty());
        EXPECT_EQ(m_ended, 0);
        EXPECT_EQ(m_dialogs.texts(), (QStringList{kQuestion, kConnectionWarning}));
        EXPECT_EQ(tempFiles(), QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Sha256, ChecksumTest,
                         ::testing::Values(ChecksumCase{"Match", true, false},
                                           ChecksumCase{"MatchUppercase", true, true},
                                           ChecksumCase{"Mismatch", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed transfer ends the check with the warning; nothing is started or left behind.
struct FailureCase {
    const char *name;
    LocalHttpServer::Mode versionMode;
    LocalHttpServer::Mode setupMode;
    bool refused;
};

class TransferFailureTest : public UpdateFixture, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TransferFailureTest, WarningNoSetupNoFiles)
{
    const FailureCase &c = GetParam();
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"), c.versionMode);
    m_server.serve("/downloads/setup.sh", setupScript(), c.setupMode);
    WebUpdateSettings s = settings();
    if (c.refused)
        s.baseUrl = LocalHttpServer::refusedBaseUrl();

    check(std::move(s));

    ASSERT_FALSE(m_dialogs.shown.isEmpty());
    EXPECT_EQ(m_dialogs.shown.last().text, kConnectionWarning);
    EXPECT_EQ(m_dialogs.shown.last().kind, MessageKind::Warning);
    EXPECT_TRUE(m_started.isEmpty());
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(tempFiles(), QStringList());
}

using Mode = LocalHttpServer::Mode;
INSTANTIATE_TEST_SUITE_P(
    Transfers, TransferFailureTest,
    ::testing::Values(FailureCase{"VersionFileRefused", Mode::Normal, Mode::Normal, true},
                      FailureCase{"VersionFileClosed", Mode::Close, Mode::Normal, false},
                      FailureCase{"Setup404", Mode::Normal, Mode::NotFound, false},
                      FailureCase{"SetupClosed", Mode::Normal, Mode::Close, false}),
    [](const auto &info) { return std::string(info.param.name); });

// An error page instead of the version file holds no stamp: a status, no warning.
TEST_F(UpdateFixture, VersionFileErrorStatus_NoInformationWithoutWarning)
{
    for (const Mode mode : {Mode::NotFound, Mode::ServerError}) {
        SCOPED_TRACE(int(mode));
        m_dialogs.shown.clear();
        m_view.status.clear();
        m_server.serve("/downloads/tkmobil.ver", {}, mode);

        check();

        EXPECT_EQ(m_view.status, "No update information available");
        EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.texts().join('\n').toStdString();
        EXPECT_EQ(tempFiles(), QStringList());
    }
}

// A temporary folder that cannot take a file: the check says why and ends, and the next
// check runs again instead of finding the last one still marked as running.
TEST_F(UpdateFixture, UnwritableTemporaryFolder_WarnsEachTimeAndEnds)
{
    QFile blocker(m_tempDir.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    WebUpdateSettings s = settings();
    s.tempFolder = blocker.fileName() + "/tmp";
    WebUpdateCheck update(m_view, m_dialogs, std::move(s));

    for (int run = 1; run <= 2; ++run) {
        EXPECT_NO_THROW(update.CheckAutoUpdate());
        EXPECT_FALSE(update.running());
        ASSERT_EQ(m_dialogs.shown.size(), run);
        EXPECT_EQ(m_dialogs.shown.last().kind, MessageKind::Warning);
        EXPECT_TRUE(m_dialogs.shown.last().text.contains(
            QDir::toNativeSeparators(blocker.fileName() + "/tmp")))
            << m_dialogs.shown.last().text.toStdString();
    }
    EXPECT_TRUE(m_server.requests().isEmpty());
}

TEST_F(UpdateFixture, NoInternet_WarningWithoutRequest)
{
    WebUpdateSettings s = settings();
    s.internetAvailable = [] { return false; };

    check(std::move(s));

    EXPECT_EQ(m_dialogs.texts(), QStringList{"No connection to internet"});
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(tempFiles(), QStringList());
}

TEST_F(UpdateFixture, SetupCannotStart_ProgramKeepsRunning)
{
    m_server.serve("/downloads/tkmobil.ver", versionFile("202401311300"));
    m_server.serve("/downloads/setup.sh", setupScript());
    WebUpdateSettings s = settings();
    s.startProgram = [](const QString &) { return false; };

    check(std::move(s));

    EXPECT_EQ(m_dialogs.shown.last().text, "The setup program could not be started.");
    EXPECT_EQ(m_ended, 0);
    EXPECT_EQ(tempFiles(), QStringList());
}

} // namespace
