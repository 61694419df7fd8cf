#include "app/config_store.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

TEST(UpdateBaseUrl, ConfiguredUrlReplacesTheMakers)
{
    EXPECT_EQ(updateBaseUrl(""), "https://download.tarvesk-mobil.example/downloads/");
    EXPECT_EQ(updateBaseUrl(" http://127.0.0.1:8080/dl "), "http://127.0.0.1:8080/dl/");
    EXPECT_EQ(updateBaseUrl("http://127.0.0.1/dl/"), "http://127.0.0.1/dl/");
}

TEST(WebUpdateSettings, ForProgram_UpdateUrlFromConfigIni)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.ini");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[APPLICATION]\r\nupdateurl=http://127.0.0.1:8080/service\r\n");
    }
    const ConfigStore config(path);

    const WebUpdateSettings settings = WebUpdateSettings::forProgram(config);

    EXPECT_EQ(settings.baseUrl, "http://127.0.0.1:8080/service/");
    EXPECT_EQ(settings.programFolder, QCoreApplication::applicationDirPath() + "/");
    EXPECT_TRUE(settings.internetAvailable && settings.startProgram && settings.endProgram);
    EXPECT_EQ(WebUpdateSettings::forProgram(ConfigStore(dir.filePath("none.ini"))).baseUrl,
              "https://download.tarvesk-mobil.example/downloads/");
}

} // namespace
