/*
 * Tests how the update chooses a server and whom to believe. updateBaseUrl picks the server,
 * isLocalServer and isAllowedUpdateUrl limit plain http to this machine, and isAllowedRedirect
 * allows only https. trustedKeyLines adds the environment's key only for a local server.
 * WebUpdateSettings::forProgram combines these from Config.ini and the environment, which
 * ProgramSettingsTest clears before and after each test.
 */
#include "app/config_store.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(UpdateBaseUrl, FirstNonBlankCandidate_WithSlash)
{
    // Candidates are trimmed and the first non-blank one wins, with a slash added unless it
    // already ends in one. If all are blank the result is an empty string.
    const struct {
        std::initializer_list<QString> candidates;
        QString expected;
    } cases[] = {
        {{"", "", ""}, ""},
        {{" ", "\t", ""}, ""},
        {{"", " http://127.0.0.1:8080/dl ", "https://maker/dl/"}, "http://127.0.0.1:8080/dl/"},
        {{"", "", "https://maker/dl"}, "https://maker/dl/"},
        {{"http://127.0.0.1/demo/", "http://other/", "https://maker/"}, "http://127.0.0.1/demo/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(updateBaseUrl(c.candidates), c.expected) << c.expected.toStdString();
}

TEST(UpdateBaseUrl, LocalServer_LoopbackOrLocalhostOnly)
{
    EXPECT_TRUE(isLocalServer("http://127.0.0.1:4711/"));
    EXPECT_TRUE(isLocalServer("http://LOCALHOST/downloads/"));
    EXPECT_TRUE(isLocalServer("http://[::1]:8000/"));
    EXPECT_TRUE(isLocalServer("http://127.1.2.3/"));
    EXPECT_TRUE(isLocalServer("http://[::ffff:127.0.0.1]/"));
    EXPECT_FALSE(isLocalServer("http://[::2]/"));
    EXPECT_FALSE(isLocalServer("http://[::ffff:10.0.0.1]/"));
    EXPECT_FALSE(isLocalServer("https://download.example/downloads/"));
    EXPECT_FALSE(isLocalServer("http://192.168.1.10/"));
    EXPECT_FALSE(isLocalServer("http://127.0.0.1.example/"));
    EXPECT_FALSE(isLocalServer(""));
}

TEST(UpdateTransport, HttpsEverywherePlainHttpOnThisMachine)
{
    // https may go to any host but needs one; http may go only to a local server; every other
    // scheme is refused.
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://download.example/downloads/", true},
        {"https://127.0.0.1:8443/", true},
        {"http://127.0.0.1:8080/downloads/", true},
        {"http://localhost/", true},
        {"http://[::1]/", true},
        {"http://download.example/downloads/", false},
        {"http://192.168.1.10/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///var/www/downloads/", false},
        {"https:///downloads/", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAllowedUpdateUrl(c.url), c.allowed) << c.url;
}

TEST(UpdateTransport, RedirectOnlyToHttps)
{
    EXPECT_TRUE(isAllowedRedirect(QUrl("https://mirror.example/downloads/a.deb")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("http://mirror.example/downloads/a.deb")));
    // Not even to this machine: a server on it may redirect only to https as well.
    EXPECT_FALSE(isAllowedRedirect(QUrl("http://127.0.0.1/a.deb")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("ftp://mirror.example/a.deb")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("file:///etc/passwd")));
    EXPECT_FALSE(isAllowedRedirect(QUrl("data:,x")));
}

// The environment's key only for a server on this machine, never for a real one.
TEST(UpdateTransport, TrustedKeys_EnvironmentKeyOnlyOnLoopback)
{
    const QString build = "RWbuild";
    const QString environment = " RWenvironment\n";
    // A non-empty build key comes first. The environment's key, trimmed, is added only when the
    // URL is a local server, whether or not there is a build key.
    const struct {
        QString buildKey;
        QString url;
        QList<QByteArray> expected;
    } cases[] = {
        {build, "https://download.example/", {"RWbuild"}},
        {build, "http://127.0.0.1:9/", {"RWbuild", "RWenvironment"}},
        {"", "https://download.example/", {}},
        {"", "http://download.example/", {}},
        {"", "http://localhost:9/", {"RWenvironment"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(trustedKeyLines(c.buildKey, environment, c.url), c.expected)
            << c.url.toStdString();
    // An environment key that is only blanks adds nothing.
    EXPECT_EQ(trustedKeyLines(build, "  ", "http://127.0.0.1/"), QList<QByteArray>{"RWbuild"});
}

class ProgramSettingsTest : public ::testing::Test
{
protected:
    // SetUp clears the variables as well, so values from the shell that runs the tests cannot leak
    // in.
    void SetUp() override { TearDown(); }
    void TearDown() override
    {
        qunsetenv("TKMOBIL_UPDATE_URL");
        qunsetenv("TKMOBIL_UPDATE_PUBKEY");
    }

    ConfigStore configWith(const QByteArray &text)
    {
        const QString path = m_dir.filePath("Config.ini");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return ConfigStore(path);
    }

    QTemporaryDir m_dir;
};

TEST_F(ProgramSettingsTest, ForProgram_UpdateUrlFromConfigIni)
{
    // Section and key names match without regard to case, and the URL gets its trailing slash.
    const ConfigStore config =
        configWith("[APPLICATION]\r\nupdateurl=http://127.0.0.1:8080/service\r\n");

    const WebUpdateSettings settings = WebUpdateSettings::forProgram(config);

    EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:8080/service/");
    EXPECT_EQ(settings.programFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(settings.restartProgram);
    // A server on this machine is reached without a network.
    EXPECT_TRUE(settings.internetAvailable());
    // The test program is no file of an installed package; its downloads go to the cache.
    EXPECT_FALSE(settings.runsFromPackage);
    EXPECT_TRUE(settings.downloadFolder.endsWith("/tkmobil/updates"))
        << settings.downloadFolder.toStdString();
}

// The test build has no key of its own: the environment's counts for a server on this
// machine only.
TEST_F(ProgramSettingsTest, ForProgram_EnvironmentKeyForALocalServerOnly)
{
    // The same environment key is checked against two servers, and only the local one trusts it.
    qputenv("TKMOBIL_UPDATE_PUBKEY", "RWdemo");
    const struct {
        QByteArray configured;
        QList<QByteArray> keys;
    } cases[] = {
        {"[Application]\r\nUpdateURL=http://127.0.0.1:8080/\r\n", {"RWdemo"}},
        {"[Application]\r\nUpdateURL=https://download.example/\r\n", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebUpdateSettings::forProgram(configWith(c.configured)).trustedKeys, c.keys)
            << c.configured.toStdString();
}

TEST_F(ProgramSettingsTest, ForProgram_EnvironmentBeforeConfigIni)
{
    const ConfigStore config = configWith("[Application]\r\nUpdateURL=http://maker.example/\r\n");
    // The variable is set after the config is read, so forProgram reads the environment at call
    // time and lets it win.
    qputenv("TKMOBIL_UPDATE_URL", "http://127.0.0.1:9/demo");

    EXPECT_EQ(WebUpdateSettings::forProgram(config).baseUrl, "http://127.0.0.1:9/demo/");
}

// The test build is made without TK_UPDATE_URL.
TEST_F(ProgramSettingsTest, ForProgram_NothingConfigured_NoServer)
{
    // A config file that does not exist gives no server rather than an error.
    EXPECT_EQ(WebUpdateSettings::forProgram(ConfigStore(m_dir.filePath("none.ini"))).baseUrl, "");
}

} // namespace
