/*
 * Drives the web update check end to end against a local HTTP server. Each test sets up an
 * installed stamp, the files the server hands out and the user's scripted answers, then runs one
 * check. It then reads back the status line, the shown messages, the paths the server was asked
 * for and the files left in the download folder. Table-driven suites cover how stamps and
 * version-file keys decide whether an update is offered, and every way a signed, newer release can
 * be refused. Single tests cover the good download, folder permissions and links, failed transfers
 * and configurations that must not reach the network.
 */
#include "update/update_fixture.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace
{

using Mode = LocalHttpServer::Mode;

// The owner's, group's and others' bits; Qt's "user" bits only repeat the first for us.
const QFileDevice::Permissions kPermissionBits(0x7077);

// Status lines the check must leave, compared exactly by the tables below.
const QString kNoUpdate = QStringLiteral("No update is needed");
const QString kNoInfo = QStringLiteral("No update information available");
const QString kAvailable = QStringLiteral("Update available");
const QString kSearching = QStringLiteral("Searching for information");

// Decisions from the two stamps and the signed file's keys; the user declines every
// offered download.
struct DecisionCase {
    const char *name;
    const char *installed; // nullptr: no installed version file
    QByteArray server;     // signed with the trusted key
    QString status;
    // Whether the connection warning is among the shown messages; it comes after the question when
    // both appear.
    bool warning;
    // Whether the download question is asked; with mbNo the package is never fetched either way.
    bool offered;
};

class DecisionTest : public UpdateFixture, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(DecisionTest, StatusMessageAndOffer)
{
    const DecisionCase &c = GetParam();
    // A program folder with no version file is how the table models a program with no installed
    // stamp.
    if (c.installed)
        installStamp(c.installed);
    serveSigned(c.server);
    // Declining every question keeps the package unrequested, so each case is judged by the
    // decision alone.
    m_dialogs.answer = mbNo;

    check();

    // The program line is the same for every case.
    EXPECT_EQ(m_view.programLine, "Program: \"Tarvesk Mobil Setup\"");
    EXPECT_EQ(m_view.status, c.status);
    // The question, when asked, comes before the warning, so the expected list is built in that
    // order.
    QStringList expected;
    if (c.offered)
        expected << kQuestion;
    if (c.warning)
        expected << kConnectionWarning;
    EXPECT_EQ(m_dialogs.texts(), expected);
    EXPECT_FALSE(m_server.requestedPaths().contains(kPackagePath));
    EXPECT_EQ(downloadedFiles(), QStringList());
}

// Namespace-scope values in one file are initialised in order, so kPackage and kSha must stand
// before the instantiation that reads them. kPackage is the default 3000-byte package.
const QByteArray kPackage = packageBytes();
// A release description of kPackage with the given stamp, including its Size and SHA256 keys.
QByteArray release(const QByteArray &stamp)
{
    return releaseVersionFile(stamp, kPackage);
}
// A release with the fixed newer stamp but only the package keys the case supplies, so a single
// missing or wrong key can be tested.
QByteArray releaseWith(const QByteArray &keys)
{
    return versionFile("202401311300", keys);
}
// Lower-case hex, as toHex gives it; the capitals case converts it.
const QByteArray kSha = sha256Hex(kPackage);

// An absent installed file counts as the lowest stamp, so only a server stamp above the smallest
// one is offered, and an installed stamp with a month that does not exist is treated the same way.
// Ten digits or an impossible date bring the searching status with a warning, while a letter, no
// stamp or a signed error page only report no information. The Version key plays no part, key and
// section names match without regard to case, and a later release lacking filename, size or
// digest, naming a setup program, or too big, is not offered.
INSTANTIATE_TEST_SUITE_P(
    Stamps, DecisionTest,
    ::testing::Values(
        DecisionCase{"Equal", "202401311259", release("202401311259"), kNoUpdate, false, false},
        DecisionCase{"OneMinuteLater", "202401311259", release("202401311300"), kAvailable, false,
                     true},
        DecisionCase{"Earlier", "202401311259", release("202312311259"), kNoUpdate, false, false},
        DecisionCase{"NoInstalledOldestOnServer", nullptr, release("000101010101"), kNoUpdate,
                     false, false},
        DecisionCase{"NoInstalledLaterOnServer", nullptr, release("000101010102"), kAvailable,
                     false, true},
        DecisionCase{"InstalledInvalid", "202413010000", release("000101010102"), kAvailable, false,
                     true},
        DecisionCase{"TenDigits", "202401311259", release("2024013113"), kSearching, true, false},
        DecisionCase{"NoSuchDate", "202401311259", release("202402300000"), kSearching, true,
                     false},
        DecisionCase{"Letter", "202401311259", release("20240131130a"), kNoInfo, false, false},
        DecisionCase{"NoStamp", "202401311259", "[info]\nVersion=9\nFilename=a.deb\n", kNoInfo,
                     false, false},
        DecisionCase{"SignedErrorPage", "202401311259",
                     "<html><body>Service unavailable</body></html>", kNoInfo, false, false},
        DecisionCase{"LowerVersionLaterStamp", "202401311259",
                     "[info]\nVersion=0.1\nFilename=a.deb\nFileStamp=202401311300\nSize=3000\n"
                     "SHA256=" +
                         kSha + "\n",
                     kAvailable, false, true},
        DecisionCase{"NamesWithoutCase", "202401311259",
                     "[INFO]\nFILENAME=a.deb\nfilestamp=202401311300\nsize=1\nsha256=" + kSha +
                         "\n",
                     kAvailable, false, true},
        DecisionCase{"ShaInCapitals", "202401311259",
                     releaseWith("Size=1\r\nSHA256=" + kSha.toUpper() + "\r\n"), kAvailable, false,
                     true},
        // A later release that describes no package the program could check: not offered.
        DecisionCase{"LaterWithoutFilename", "202401311259",
                     "[info]\nFileStamp=202401311300\nSize=1\nSHA256=" + kSha + "\n", kNoInfo,
                     false, false},
        DecisionCase{"LaterWithoutSize", "202401311259", releaseWith("SHA256=" + kSha + "\r\n"),
                     kNoInfo, false, false},
        DecisionCase{"LaterOverTheCap", "202401311259",
                     releaseWith("Size=536870913\r\nSHA256=" + kSha + "\r\n"), kNoInfo, false,
                     false},
        DecisionCase{"LaterWithoutSha", "202401311259", releaseWith("Size=3000\r\n"), kNoInfo,
                     false, false},
        DecisionCase{
            "LaterSetupProgram", "202401311259",
            "[info]\nFilename=TKMobil.exe\nFileStamp=202401311300\nSize=1\nSHA256=" + kSha + "\n",
            kNoInfo, false, false},
        DecisionCase{"VersionFileOver64KiB", "202401311259",
                     release("202401311300") + ";" + QByteArray(qsizetype(64) * 1024, 'x') + "\n",
                     kNoInfo, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Every way a release can be wrong, against one signed and newer release: nothing is
// installed or kept, the user hears why, and the check ends usable.
struct RefusalCase {
    const char *name;
    // Runs after the fixture has served kPackage at its path, so a case can replace that package
    // or leave it.
    std::function<void(UpdateFixture &, LocalHttpServer &)> serve;
    bool packageAsked; // whether the package was requested at all
    // Text of the last message shown, which must also be a warning.
    QString message;
    // Expected status line; empty means the status is not checked.
    QString status;
};

class RefusalTest : public UpdateFixture, public ::testing::WithParamInterface<RefusalCase>
{
public:
    // The signed release of kPackage, then the case's change.
    static QByteArray signedRelease() { return release("202401311300"); }
    // Package cases reach this through a cast, because their lambdas receive the fixture as
    // UpdateFixture.
    void serveSignedRelease() { serveSigned(signedRelease()); }
};

TEST_P(RefusalTest, NothingKept_MessageSaysWhy_CheckEnds)
{
    const RefusalCase &c = GetParam();
    // One minute older than signedRelease, so without the case's change the update would be
    // offered and, with the default yes answer, downloaded.
    installStamp("202401311259");
    // Served before the case runs, so cases that serve the package again replace this copy.
    m_server.serve(kPackagePath, kPackage);
    c.serve(*this, m_server);
    // Built only after the server is set up for the case.
    WebUpdateCheck update(m_view, m_dialogs, settings());

    update.checkOnRequest();

    // Each refusal must leave the check finished rather than still running.
    EXPECT_FALSE(update.running());
    EXPECT_EQ(m_dialogs.shown.isEmpty() ? QString() : m_dialogs.shown.last().text, c.message);
    EXPECT_EQ(m_dialogs.shown.last().kind, MessageKind::Warning);
    if (!c.status.isEmpty()) {
        EXPECT_EQ(m_view.status, c.status);
    }
    // On failure the requested paths are printed to show how far the check got.
    EXPECT_EQ(m_server.requestedPaths().contains(kPackagePath), c.packageAsked)
        << m_server.requestedPaths().join(' ').toStdString();
    EXPECT_EQ(downloadedFiles(), QStringList());
    // No refusal may lead to a restart of the program.
    EXPECT_EQ(m_restarts, 0);
}

// Defined before the instantiation for the same initialisation-order reason as kPackage; each case
// fills %1 with its redirect target.
const QString kRedirectRefused =
    QStringLiteral("The server redirected the download to %1, which is not allowed.");

INSTANTIATE_TEST_SUITE_P(
    Table, RefusalTest,
    ::testing::Values(
        RefusalCase{
            "Unsigned",
            [](auto &, auto &server) { server.serve(kVersionPath, RefusalTest::signedRelease()); },
            false, kUnverified, kNotVerifiedStatus},
        RefusalCase{"SignatureFromAnotherKey",
                    [](auto &, auto &server) {
                        // Signed by the stranger key, which settings() never lists as trusted, so
                        // the signature file is well-formed but must not verify.
                        const QByteArray body = RefusalTest::signedRelease();
                        server.serve(kVersionPath, body);
                        server.serve(kSignaturePath, UpdateFixture::strangerKey().sign(body));
                    },
                    false, kUnverified, kNotVerifiedStatus},
        RefusalCase{"VersionFileChangedAfterSigning",
                    [](auto &, auto &server) {
                        const QByteArray body = RefusalTest::signedRelease();
                        // The served body differs from the signed one, so the trusted key's
                        // signature no longer matches it; the replace relies on the version text
                        // that versionFile writes.
                        server.serve(kVersionPath, QByteArray(body).replace("2.5.0", "2.6.0"));
                        server.serve(kSignaturePath, UpdateFixture::trustedKey().sign(body));
                    },
                    false, kUnverified, kNotVerifiedStatus},
        RefusalCase{"SignatureFileChanged",
                    [](auto &, auto &server) {
                        const QByteArray body = RefusalTest::signedRelease();
                        server.serve(kVersionPath, body);
                        // The extra text given to sign is edited in the signature file afterwards,
                        // and the check must still refuse the signature.
                        server.serve(kSignaturePath,
                                     UpdateFixture::trustedKey()
                                         .sign(body, {}, "release 2.5.0")
                                         .replace("release 2.5.0", "release 2.6.0"));
                    },
                    false, kUnverified, kNotVerifiedStatus},
        RefusalCase{"SignatureNotBase64",
                    [](auto &, auto &server) {
                        server.serve(kVersionPath, RefusalTest::signedRelease());
                        // A signature file whose second line cannot be decoded at all.
                        server.serve(kSignaturePath, "untrusted comment: x\n!!!\n");
                    },
                    false, kUnverified, kNotVerifiedStatus},
        RefusalCase{"PackageBytesChanged",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // Same length, one byte replaced: only the SHA-256 comparison can catch
                        // it, and the message says the file was deleted.
                        server.serve(kPackagePath, QByteArray(kPackage).replace(0, 1, "Z"));
                    },
                    true,
                    kMismatch,
                    {}},
        RefusalCase{"MoreBytesThanSize",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // Four bytes beyond the signed Size.
                        server.serve(kPackagePath, kPackage + "more");
                    },
                    true,
                    kMismatch,
                    {}},
        RefusalCase{"FewerBytesThanSize",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // One byte short of the signed Size.
                        server.serve(kPackagePath, kPackage.left(kPackage.size() - 1));
                    },
                    true,
                    kMismatch,
                    {}},
        RefusalCase{"TruncatedTransfer",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // A transfer cut short is reported as a connection problem, not as a
                        // mismatch.
                        server.serve(kPackagePath, kPackage, Mode::Truncated);
                    },
                    true,
                    kConnectionWarning,
                    {}},
        RefusalCase{"PackageRedirectedToHttp",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // The package path answers with a redirect to plain http, after the
                        // question was accepted; the refusal names the target.
                        server.redirect(kPackagePath, "http://127.0.0.1:1/other.deb");
                    },
                    true,
                    kRedirectRefused.arg("http://127.0.0.1:1/other.deb"),
                    {}},
        RefusalCase{"VersionFileRedirectedToFtp",
                    [](auto &, auto &server) {
                        // The version file's own redirect is refused before any signature is
                        // fetched, and this case also checks the status line.
                        server.redirect(kVersionPath, "ftp://127.0.0.1/tkmobil.ver");
                    },
                    false, kRedirectRefused.arg("ftp://127.0.0.1/tkmobil.ver"), "Redirect refused"},
        RefusalCase{
            "VersionFileRedirectedToAFile",
            [](auto &, auto &server) { server.redirect(kVersionPath, "file:///etc/hostname"); },
            false,
            kRedirectRefused.arg("file:///etc/hostname"),
            {}},
        RefusalCase{"DroppedConnection",
                    [](auto &, auto &server) {
                        // The connection drops while the version file is served, so neither
                        // signature nor package is asked for.
                        server.serve(kVersionPath, RefusalTest::signedRelease(), Mode::Close);
                    },
                    false,
                    kConnectionWarning,
                    {}},
        RefusalCase{"DroppedConnectionForThePackage",
                    [](auto &fixture, auto &server) {
                        static_cast<RefusalTest &>(fixture).serveSignedRelease();
                        // Version file and signature arrive, the question is accepted, then the
                        // package transfer drops.
                        server.serve(kPackagePath, kPackage, Mode::Close);
                    },
                    true,
                    kConnectionWarning,
                    {}}),
    [](const auto &info) { return std::string(info.param.name); });

// Older or equal stamps offer nothing and fetch no package (also in the decision table).
TEST_F(UpdateFixture, OlderOrEqualSignedStamp_NoPackageAsked)
{
    // Equal to the newer of the two served stamps, so neither served stamp is later.
    installStamp("202401311300");
    for (const QByteArray stamp : {"202401311300", "202401311259"}) {
        serveSigned(releaseVersionFile(stamp, kPackage));
        // Served so that any request for it would show, not because it should be fetched.
        m_server.serve(kPackagePath, kPackage);

        check();

        EXPECT_EQ(m_view.status, kNoUpdate);
        EXPECT_TRUE(m_dialogs.shown.isEmpty());
        EXPECT_FALSE(m_server.requestedPaths().contains(kPackagePath));
    }
}

// The check at start-up says it only on the status line: no box at every start.
TEST_F(UpdateFixture, AutomaticCheckUnverified_StatusOnlyNoBox)
{
    // No installed stamp and a signature by the stranger key: the release would be newer, but
    // verification fails first.
    m_server.serve(kVersionPath, releaseVersionFile("202401311300", kPackage));
    m_server.serve(kSignaturePath,
                   strangerKey().sign(releaseVersionFile("202401311300", kPackage)));
    m_server.serve(kPackagePath, kPackage);
    WebUpdateCheck update(m_view, m_dialogs, settings());

    // The start-up path, unlike checkOnRequest that check() uses.
    update.checkForProgramUpdate();

    EXPECT_EQ(m_view.status, kNotVerifiedStatus);
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    // Exactly these two requests in this order: nothing is fetched after a failed verification.
    EXPECT_EQ(m_server.requestedPaths(), (QList<QByteArray>{kVersionPath, kSignaturePath}));
}

TEST_F(UpdateFixture, SignedAndNewer_FetchedVerifiedOfferedFileNamed)
{
    // One minute older than the served release; the default yes answer accepts the download.
    installStamp("202401311259");
    serveRelease(kPackage);

    check();

    EXPECT_EQ(m_view.shown, 1);
    EXPECT_EQ(m_view.status, "Update downloaded and verified");
    // Exactly two messages: the question, then the information box naming the saved file.
    ASSERT_EQ(m_dialogs.shown.size(), 2);
    EXPECT_EQ(m_dialogs.shown[0].text, kQuestion);
    EXPECT_EQ(m_dialogs.shown[1].kind, MessageKind::Information);
    EXPECT_EQ(m_dialogs.shown[1].placement, MessagePlacement::CentredOnActiveWindow);
    ASSERT_EQ(downloadedFiles().size(), 1);
    const QString file = QDir(m_downloadFolder).filePath(downloadedFiles().first());
    EXPECT_EQ(m_dialogs.shown[1].text,
              "Version 2.5.0 has been downloaded and verified. It lies in:\n" + file);
    // Only these three paths are requested, in this order.
    EXPECT_EQ(m_server.requestedPaths(),
              (QList<QByteArray>{kVersionPath, kSignaturePath, kPackagePath}));
    // Every request, not only the package's, carries the same user agent.
    for (const auto &request : m_server.requests())
        EXPECT_EQ(request.userAgent, "Tarvesk Mobil Rarevavuzuve");

    // A private folder, an unguessable name, only the user may read the file.
    EXPECT_TRUE(QRegularExpression("^tkmobil-[A-Za-z0-9]{12}\\.deb$")
                    .match(QFileInfo(file).fileName())
                    .hasMatch())
        << file.toStdString();
    // The folder must be readable, writable and searchable by its owner and give nothing to group
    // or others.
    EXPECT_EQ(QFileInfo(m_downloadFolder).permissions() & kPermissionBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The file itself is owner read and write only, without execute.
    EXPECT_EQ(QFileInfo(file).permissions() & kPermissionBits,
              QFile::ReadOwner | QFile::WriteOwner);
    QFile received(file);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll(), kPackage);
    ASSERT_FALSE(m_view.progress.isEmpty());
    // The last report is the whole package, received equal to total.
    EXPECT_EQ(m_view.progress.last(), qMakePair(qint64(kPackage.size()), qint64(kPackage.size())));
    EXPECT_EQ(m_restarts, 0);
}

// Both of minisign's forms, and the environment's key beside the build's.
TEST_F(UpdateFixture, LegacySignatureOfASecondTrustedKey_Accepted)
{
    // Signed with the stranger key in the legacy form; below, that key is added to the trusted
    // list beside the build's own.
    const QByteArray body = releaseVersionFile("202401311300", kPackage);
    m_server.serve(kVersionPath, body);
    m_server.serve(kSignaturePath, strangerKey().sign(body, MinisignKeyPair::Form::Legacy));
    // Declined, so the test ends at the question, which is only asked once verification has
    // passed.
    m_dialogs.answer = mbNo;
    WebUpdateSettings s = settings();
    s.trustedKeys << strangerKey().publicKeyLine();

    check(std::move(s));

    EXPECT_EQ(m_dialogs.texts(), QStringList{kQuestion});
}

// A second check removes what the first left, so the folder holds one release.
TEST_F(UpdateFixture, SecondDownload_EarlierFileRemoved)
{
    // No installed stamp, so the served release is offered and downloaded on each check.
    serveRelease(kPackage);
    check();
    ASSERT_EQ(downloadedFiles().size(), 1);
    const QString first = downloadedFiles().first();

    check();

    ASSERT_EQ(downloadedFiles().size(), 1);
    // A new name, and the count of one shows the earlier file was removed.
    EXPECT_NE(downloadedFiles().first(), first);
}

// The folder is made private, whatever it was; one that may belong to someone else, or
// lead elsewhere, is not used.
TEST_F(UpdateFixture, DownloadFolderOpenToOthers_MadePrivate)
{
    // The folder exists before the check, so the check must change its permissions rather than
    // create it.
    ASSERT_TRUE(QDir().mkpath(m_downloadFolder));
    QFile::setPermissions(m_downloadFolder, QFileDevice::Permissions(0x7755));
    serveRelease(kPackage);

    check();

    EXPECT_EQ(downloadedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(m_downloadFolder).permissions() & kPermissionBits,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(UpdateFixture, DownloadFolderIsALinkOrAFile_RefusedWithItsName)
{
    // Target of the link case; it must stay empty, so nothing is written through the link.
    QTemporaryDir elsewhere;
    const struct {
        const char *name;
        std::function<void()> prepare;
    } cases[] = {
        {"link", [&] { QFile::link(elsewhere.path(), m_downloadFolder); }},
        {"file", [&] { QFile(m_downloadFolder).open(QIODevice::WriteOnly); }},
    };
    // Only the parent is created, so each case can put a link or a plain file at the folder's own
    // path.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(m_downloadFolder).path()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous pass left; on the first pass there is nothing to remove.
        QFile::remove(m_downloadFolder);
        c.prepare();
        // Cleared so the two expected messages are this pass's own.
        m_dialogs.shown.clear();
        serveRelease(kPackage);

        check();

        // The accepted question, then a warning about the folder instead of a download.
        ASSERT_EQ(m_dialogs.shown.size(), 2);
        EXPECT_EQ(m_dialogs.shown[1].kind, MessageKind::Warning);
        EXPECT_TRUE(m_dialogs.shown[1].text.contains(m_downloadFolder))
            << m_dialogs.shown[1].text.toStdString();
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    }
}

// A failed transfer ends the check with the warning; nothing is kept.
struct FailureCase {
    const char *name;
    // How the version file is served; serveSigned serves its signature normally in every case.
    Mode versionMode;
    Mode packageMode;
    // When set, the base URL becomes LocalHttpServer::refusedBaseUrl() and the warning must come
    // from the very first request.
    bool refused;
};

class TransferFailureTest : public UpdateFixture, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(TransferFailureTest, WarningNothingKept)
{
    const FailureCase &c = GetParam();
    serveSigned(releaseVersionFile("202401311300", kPackage), c.versionMode);
    m_server.serve(kPackagePath, kPackage, c.packageMode);
    WebUpdateSettings s = settings();
    if (c.refused)
        s.baseUrl = LocalHttpServer::refusedBaseUrl();

    check(std::move(s));

    // Asserted first, since last() on an empty list must not be reached.
    ASSERT_FALSE(m_dialogs.shown.isEmpty());
    EXPECT_EQ(m_dialogs.shown.last().text, kConnectionWarning);
    EXPECT_EQ(m_dialogs.shown.last().kind, MessageKind::Warning);
    EXPECT_EQ(downloadedFiles(), QStringList());
}

// A version file that is refused, closed or cut short ends with the warning, and so does a package
// answered with 404 or a closed connection after the default yes answer.
INSTANTIATE_TEST_SUITE_P(
    Transfers, TransferFailureTest,
    ::testing::Values(FailureCase{"VersionFileRefused", Mode::Normal, Mode::Normal, true},
                      FailureCase{"VersionFileClosed", Mode::Close, Mode::Normal, false},
                      FailureCase{"VersionFileTruncated", Mode::Truncated, Mode::Normal, false},
                      FailureCase{"Package404", Mode::Normal, Mode::NotFound, false},
                      FailureCase{"PackageClosed", Mode::Normal, Mode::Close, false}),
    [](const auto &info) { return std::string(info.param.name); });

// An error page instead of the version file holds no stamp: a status, no warning, and the
// signature is not asked for.
TEST_F(UpdateFixture, VersionFileErrorStatus_NoInformationWithoutWarning)
{
    // Both error answers are treated alike; status and messages are cleared each pass because the
    // fixture is shared.
    for (const Mode mode : {Mode::NotFound, Mode::ServerError}) {
        SCOPED_TRACE(int(mode));
        m_dialogs.shown.clear();
        m_view.status.clear();
        // An empty body with the error status, and no signature served.
        m_server.serve(kVersionPath, {}, mode);

        check();

        EXPECT_EQ(m_view.status, "No update information available");
        EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.texts().join('\n').toStdString();
        EXPECT_FALSE(m_server.requestedPaths().contains(kSignaturePath));
    }
}

TEST_F(UpdateFixture, NoInternet_WarningWithoutRequest)
{
    WebUpdateSettings s = settings();
    // Reports no internet, so the check must stop before contacting the server.
    s.internetAvailable = [] { return false; };

    check(std::move(s));

    EXPECT_EQ(m_dialogs.texts(), QStringList{"No connection to internet"});
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// What cannot be checked is not asked for: no server, a server over plain http elsewhere
// or another scheme, or no key to verify with.
TEST_F(UpdateFixture, NothingToCheckWith_StatusSaysWhyNothingAsked)
{
    const struct {
        const char *name;
        std::function<void(WebUpdateSettings &)> change;
        QString status;
    } cases[] = {
        {"no server", [](auto &s) { s.baseUrl.clear(); }, "This build has no update server."},
        {"http elsewhere", [](auto &s) { s.baseUrl = "http://download.example/downloads/"; },
         "The update address is not https"},
        {"ftp", [](auto &s) { s.baseUrl = "ftp://127.0.0.1/downloads/"; },
         "The update address is not https"},
        {"no key", [](auto &s) { s.trustedKeys.clear(); }, "No key to verify updates"},
        {"no valid key", [](auto &s) { s.trustedKeys = {"RWnotakey"}; },
         "No key to verify updates"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WebUpdateSettings s = settings();
        bool asked = false;
        // Records whether the check asked; the assignment also yields true as the answer.
        s.internetAvailable = [&asked] { return asked = true; };
        c.change(s);

        check(std::move(s));

        EXPECT_EQ(m_view.status, c.status);
        EXPECT_TRUE(m_dialogs.shown.isEmpty());
        // Each configuration problem is found before the internet check, and so before any
        // request.
        EXPECT_FALSE(asked);
        EXPECT_TRUE(m_server.requests().isEmpty());
    }
}

} // namespace
