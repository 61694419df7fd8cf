#include "app/config_store.h"
#include "app/tk_error.h"
#include "app/window_placement.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rewrites the file in place (same inode), as an editor or another tool might.
void rewriteInPlace(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ConfigStoreTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // The folder does not exist yet: the first write creates it.
    QString path = dir.filePath("TKMobil Rarevavuzuve/Config.ini");
};

struct BoolCase {
    const char *text;
    std::optional<bool> expected; // none: the text has no boolean meaning
};

class ConfigBool : public ConfigStoreTest, public ::testing::WithParamInterface<BoolCase>
{
};

TEST_P(ConfigBool, StoredText_ReadsAsBoolean)
{
    const BoolCase &c = GetParam();
    rewriteInPlace(dir.filePath("Config.ini"),
                   QByteArray("[Application]\nFlash_Explicit=") + c.text + "\n");
    ConfigStore store(dir.filePath("Config.ini"));
    for (const bool defaultValue : {false, true}) {
        EXPECT_EQ(store.readBool("Flash_Explicit", defaultValue), c.expected.value_or(defaultValue))
            << "text '" << c.text << "', default " << defaultValue;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigBool,
                         ::testing::Values(BoolCase{"TRUE", true}, BoolCase{"true", true},
                                           BoolCase{"Yes", true}, BoolCase{"y", true},
                                           BoolCase{"1", true}, BoolCase{"-1", true},
                                           BoolCase{"42", true}, BoolCase{"FALSE", false},
                                           BoolCase{"False", false}, BoolCase{"no", false},
                                           BoolCase{"N", false}, BoolCase{"0", false},
                                           BoolCase{"", false}, BoolCase{"maybe", std::nullopt},
                                           BoolCase{"1x", std::nullopt}));

TEST_F(ConfigStoreTest, MissingFileOrKey_GivesCallersDefault)
{
    ConfigStore store(path);
    EXPECT_EQ(store.readString("Language", "de"), "de");
    EXPECT_TRUE(store.readBool("Flash_EEPROM", true));
    EXPECT_EQ(store.readInt("Form", "ShowCmd", 7), 7);
    EXPECT_FALSE(QFileInfo::exists(path)); // reading creates nothing

    store.writeString("Language", "en");
    EXPECT_EQ(store.readString("Other", "de"), "de");
    EXPECT_EQ(store.readString("Form", "Language", "x"), "x"); // other section
}

TEST_F(ConfigStoreTest, KeyWithoutSection_GoesToApplicationAndReachesDiskAtOnce)
{
    ConfigStore store(path);
    store.writeString("Language", "en");
    store.writeBool("Flash_EEPROM", true);
    store.writeBool("Flash_ShowMonitor", false);
    EXPECT_EQ(readAll(path),
              "[Application]\nLanguage=en\nFlash_EEPROM=TRUE\nFlash_ShowMonitor=FALSE\n");
    EXPECT_EQ(store.readString("application", "LANGUAGE", {}), "en");
}

TEST_F(ConfigStoreTest, OutsideChange_IsSeenOnNextRead)
{
    ConfigStore store(path);
    store.writeString("Language", "de");
    ASSERT_EQ(store.readString("Language", {}), "de");

    // Same size and, most likely, the same second: the store must still notice.
    rewriteInPlace(path, "[Application]\nLanguage=en\n");
    EXPECT_EQ(store.readString("Language", {}), "en");

    QFile::remove(path);
    EXPECT_EQ(store.readString("Language", "none"), "none");
}

TEST_F(ConfigStoreTest, Revision_MovesOnlyWhenTheFileChanges)
{
    ConfigStore store(path);
    const std::uint64_t missing = store.revision();
    EXPECT_NE(missing, 0u);
    EXPECT_EQ(store.revision(), missing);

    store.writeString("Language", "de");
    const std::uint64_t written = store.revision();
    EXPECT_NE(written, missing);
    EXPECT_EQ(store.revision(), written);

    rewriteInPlace(path, "[Application]\nLanguage=en\n");
    EXPECT_NE(store.revision(), written);
}

TEST_F(ConfigStoreTest, TwoCopies_KeepEachOthersWrites)
{
    ConfigStore first(path);
    ConfigStore second(path);
    first.writeString("Language", "en");
    EXPECT_EQ(second.readString("Language", {}), "en");
    second.writeBool("Flash_EEPROM", true);
    first.writeBool("Flash_ShowMonitor", true);
    EXPECT_EQ(readAll(path),
              "[Application]\nLanguage=en\nFlash_EEPROM=TRUE\nFlash_ShowMonitor=TRUE\n");
}

TEST_F(ConfigStoreTest, Write_KeepsUnknownContent)
{
    const QByteArray original = "; edited by hand\r\n[Application]\r\nLanguage=de\r\n"
                                "Custom=kept\r\n\r\n[Service]\r\nPort=ttyACM0\r\n";
    QDir().mkpath(QFileInfo(path).absolutePath());
    rewriteInPlace(path, original);

    ConfigStore store(path);
    store.writeString("Language", "en");
    QByteArray expected = original;
    expected.replace("Language=de", "Language=en");
    EXPECT_EQ(readAll(path), expected);
}

TEST_F(ConfigStoreTest, WriteIsRename_OldHandleSeesOldContentWhole)
{
    // A reader never meets a half-written file: the new content arrives by a rename.
    ConfigStore store(path);
    store.writeString("Language", "de");
    QFile oldHandle(path);
    ASSERT_TRUE(oldHandle.open(QIODevice::ReadOnly));
    store.writeString("Language", "en");
    EXPECT_EQ(oldHandle.readAll(), "[Application]\nLanguage=de\n");
    EXPECT_EQ(readAll(path), "[Application]\nLanguage=en\n");
}

TEST_F(ConfigStoreTest, FailedWrite_ThrowsAndChangesNothing)
{
    // The folder cannot be created: its name is taken by a file.
    rewriteInPlace(dir.filePath("blocker"), "x");
    ConfigStore store(dir.filePath("blocker/Config.ini"));
    EXPECT_THROW(store.writeString("Language", "en"), TkError);
    EXPECT_EQ(store.readString("Language", "de"), "de");
}

TEST_F(ConfigStoreTest, UnreadableFile_GivesDefaultsAndIsNotOverwritten)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray huge =
        "[Application]\nLanguage=en\n" + QByteArray(qsizetype(8) * 1024 * 1024, ';');
    rewriteInPlace(path, huge);
    ConfigStore store(path);
    EXPECT_EQ(store.readString("Language", "de"), "de");
    EXPECT_THROW(store.writeString("Language", "fr"), TkError);
    EXPECT_EQ(readAll(path).size(), huge.size());
}

TEST_F(ConfigStoreTest, DefaultPath_FollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(ConfigStore::defaultPath(), dir.filePath("TKMobil Rarevavuzuve/Config.ini"));
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(ConfigStoreTest, WindowPlacement_RoundTripsInTheFileFormat)
{
    ConfigStore store(path);
    EXPECT_FALSE(readWindowPlacement(store).has_value());

    WindowPlacement p;
    p.showCmd = WindowPlacement::kShowMaximized;
    p.flags = 2;
    p.pixelsPerInch = 120;
    p.minPosition = {-32000, -32000};
    p.maxPosition = {-8, -8};
    p.normalLeft = 10;
    p.normalTop = 20;
    p.normalRight = 810;
    p.normalBottom = 620;
    writeWindowPlacement(store, p);

    EXPECT_EQ(readAll(path), "[Form]\nShowCmd=3\nFlags=2\nPixelsPerInch=120\n"
                             "MinMaxPos=-32000,-32000,-8,-8\nNormPos=10,20,810,620\n");
    EXPECT_EQ(readWindowPlacement(store), p);

    store.writeString("Form", "NormPos", "10,20,810");
    EXPECT_FALSE(readWindowPlacement(store).has_value());
}

} // namespace
