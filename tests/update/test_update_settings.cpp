#include "app/config_store.h"
#include "update/update_fixture.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(UpdateBaseUrl, FirstNonBlankCandidate_WithSlash)
{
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
    EXPECT_FALSE(isLocalServer("https://download.example/downloads/"));
    EXPECT_FALSE(isLocalServer("http://192.168.1.10/"));
    EXPECT_FALSE(isLocalServer(""));
}

class ProgramSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { qunsetenv("TKMOBIL_UPDATE_URL"); }
    void TearDown() override { qunsetenv("TKMOBIL_UPDATE_URL"); }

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
    const ConfigStore config =
        configWith("[APPLICATION]\r\nupdateurl=http://127.0.0.1:8080/service\r\n");

    const WebUpdateSettings settings = WebUpdateSettings::forProgram(config);

    EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:8080/service/");
    EXPECT_EQ(settings.programFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(settings.startProgram && settings.endProgram);
    // A server on this machine is reached without a network.
    EXPECT_TRUE(settings.internetAvailable());
}

TEST_F(ProgramSettingsTest, ForProgram_EnvironmentBeforeConfigIni)
{
    const ConfigStore config = configWith("[Application]\r\nUpdateURL=http://maker.example/\r\n");
    qputenv("TKMOBIL_UPDATE_URL", "http://127.0.0.1:9/demo");

    EXPECT_EQ(WebUpdateSettings::forProgram(config).baseUrl, "http://127.0.0.1:9/demo/");
}

// The test build is made without TK_UPDATE_URL.
TEST_F(ProgramSettingsTest, ForProgram_NothingConfigured_NoServer)
{
    EXPECT_EQ(WebUpdateSettings::forProgram(ConfigStore(m_dir.filePath("none.ini"))).baseUrl, "");
}

TEST_F(UpdateFixture, NoServer_StatusSaysSoNothingAsked)
{
    WebUpdateSettings s = settings();
    s.baseUrl.clear();
    bool asked = false;
    s.internetAvailable = [&asked] { return asked = true; };

    check(std::move(s));

    EXPECT_EQ(m_view.status, "This build has no update server.");
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_FALSE(asked);
    EXPECT_TRUE(m_server.requests().isEmpty());
    EXPECT_EQ(tempFiles(), QStringList());
}

} // namespace
