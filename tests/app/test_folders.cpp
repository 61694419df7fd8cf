#include "app/folders.h"
#include "app/resource_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class FoldersTest : public ::testing::TestWithParam<const char *>
{
protected:
    void SetUp() override { saved = qgetenv("TKMOBIL_SHARED_DOCUMENTS"); }
    void TearDown() override { qputenv("TKMOBIL_SHARED_DOCUMENTS", saved); }
    QTemporaryDir dir;
    QByteArray saved;
};

// With or without a trailing separator on the shared folder, the results are the same.
TEST_P(FoldersTest, ListFolderCreatedWithParents_FirmwareFolderNot)
{
    qputenv("TKMOBIL_SHARED_DOCUMENTS", (dir.path() + GetParam()).toUtf8());
    const QString root = dir.path() + "/TKMobil Rarevavuzuve/";

    EXPECT_EQ(firmwareUpdatesFolder(), root + "FWUpdate/");
    EXPECT_FALSE(QFileInfo::exists(root));

    EXPECT_EQ(transmitterListsFileFolder(), root + "TransmitterLists/");
    EXPECT_TRUE(QFileInfo(root + "TransmitterLists").isDir());
    EXPECT_FALSE(QFileInfo::exists(root + "FWUpdate"));
    EXPECT_EQ(transmitterListsFileFolder(), root + "TransmitterLists/"); // exists already
}

INSTANTIATE_TEST_SUITE_P(Separators, FoldersTest, ::testing::Values("", "/"));

TEST(Folders, WithoutOverride_UsesDocumentsFolder)
{
    const QByteArray saved = qgetenv("TKMOBIL_SHARED_DOCUMENTS");
    qunsetenv("TKMOBIL_SHARED_DOCUMENTS");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(sharedDocumentsFolder(), documents);
    EXPECT_EQ(firmwareUpdatesFolder(), documents + "/TKMobil Rarevavuzuve/FWUpdate/");
    if (!saved.isNull())
        qputenv("TKMOBIL_SHARED_DOCUMENTS", saved);
}

// An installation's share/tkmobil wins over the program's own folder; a build tree has none.
TEST(ResourceFolder, InstalledBesideBin_ElseProgramFolder)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    const QString bin = prefix.filePath("bin");

    EXPECT_EQ(tk::resourceFolder(bin), bin);
    EXPECT_EQ(tk::resourceFolder(bin + "/"), bin);

    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/tkmobil"));
    EXPECT_EQ(tk::resourceFolder(bin), prefix.filePath("share/tkmobil"));

    // A file of that name is no installation.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath("bin") && QDir(other.path()).mkpath("share"));
    QFile file(other.filePath("share/tkmobil"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(tk::resourceFolder(other.filePath("bin")), other.filePath("bin"));
}

} // namespace
