/*
 * Tests the version file's parsing. stampToDateTime and isStampText handle the twelve-digit
 * FileStamp, and readVersionFile reads the profile-style text within its size limit.
 * readInstalledStamp reads the installed stamp, and releasePackage decides whether a VersionInfo's
 * filename, size and sha256 describe a package that the download can check.
 */
#include "update/version_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

struct StampCase {
    const char *stamp;
    bool valid;
};

class StampToDateTime : public ::testing::TestWithParam<StampCase>
{
};

TEST_P(StampToDateTime, AcceptsOnlyTwelveDigitsOfAValidTime)
{
    EXPECT_EQ(stampToDateTime(QString::fromLatin1(GetParam().stamp)).has_value(), GetParam().valid)
        << GetParam().stamp;
}

// Only twelve digits forming a real date and time are accepted. Year 0000, day 30 of month 02,
// hour 24 and minute 60 are refused, as are ten or thirteen digits, a letter and an empty text.
INSTANTIATE_TEST_SUITE_P(
    Stamps, StampToDateTime,
    ::testing::Values(StampCase{"202401311259", true}, StampCase{"000101010101", true},
                      // an hour that daylight saving skips in Europe is still a stamp
                      StampCase{"202603290230", true}, StampCase{"2024013112", false},
                      StampCase{"2024013112590", false}, StampCase{"202402300000", false},
                      StampCase{"202401312400", false}, StampCase{"202401311260", false},
                      StampCase{"000001010000", false}, StampCase{"2024a1311259", false},
                      StampCase{"", false}));

TEST(StampToDateTime, ComparesMinutes)
{
    EXPECT_LT(*stampToDateTime("202401311259"), *stampToDateTime("202401311300"));
    // The time is built in UTC, which is why a local daylight-saving gap leaves the stamp valid.
    EXPECT_EQ(*stampToDateTime("000101010101"), QDateTime(QDate(1, 1, 1), QTime(1, 1), Qt::UTC));
}

TEST(IsStampText, DigitsOnlyAndNotEmpty)
{
    // Only non-empty ASCII digits pass; length is not checked here.
    EXPECT_TRUE(isStampText("0012"));
    EXPECT_FALSE(isStampText(""));
    EXPECT_FALSE(isStampText("12 3"));
    EXPECT_FALSE(isStampText("１２")); // full-width digits are no stamp
}

class VersionFileTest : public ::testing::Test
{
protected:
    QString write(const QByteArray &bytes)
    {
        QString path = m_dir.filePath("tkmobil.ver");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir m_dir;
};

TEST_F(VersionFileTest, ProfileRules_NamesWithoutCaseMissingKeysEmpty)
{
    // Keys in other sections are ignored, and names match without regard to case. Spaces around
    // '=' and enclosing quotes are dropped, CRLF and LF both end lines, and a missing key reads as
    // empty.
    const VersionInfo info = readVersionFile(
        write("[other]\nFileStamp=1\n\n[INFO]\r\nversion = 2.5\r\nFILENAME=\"Setup 2.5.exe\"\r\n"
              "filestamp=202401311259\r\n"));
    EXPECT_EQ(info.version, "2.5");
    EXPECT_EQ(info.filename, "Setup 2.5.exe");
    EXPECT_EQ(info.fileStamp, "202401311259");
    EXPECT_TRUE(info.sha256.isEmpty());
}

TEST_F(VersionFileTest, LargerThan64KiB_Refused)
{
    const QByteArray text = "[info]\nFileStamp=202401311259\n;";
    // The text plus the padding comes to kVersionFileMaxBytes + 1 bytes. The padding sits on a ';'
    // comment line, so size is the only reason to throw.
    const QString path = write(text + QByteArray(kVersionFileMaxBytes - text.size() + 1, 'x'));
    EXPECT_ANY_THROW(readVersionFile(path));
}

TEST_F(VersionFileTest, InstalledStamp_MissingOrInvalidIsTheOldest)
{
    // A missing file, a ten-digit stamp and no stamp at all each give kNoInstalledStamp.
    EXPECT_EQ(readInstalledStamp(m_dir.filePath("none.ver")), kNoInstalledStamp);
    EXPECT_EQ(readInstalledStamp(write("[info]\nFileStamp=2024013112\n")), kNoInstalledStamp);
    EXPECT_EQ(readInstalledStamp(write("[info]\nVersion=1\n")), kNoInstalledStamp);
    EXPECT_EQ(readInstalledStamp(write("[info]\nFileStamp=202401311259\n")), "202401311259");
}

// The download believes only a package description it can check completely.
TEST(ReleasePackage, OnlyACheckableDebIsAPackage)
{
    // The size must be plain decimal from 1 to 536870912, and the sha256 must be 64 hex digits in
    // either case. The filename must be a relative path ending in .deb, with no '..', empty
    // segment, scheme or query.
    const QString sha(64, QLatin1Char('a'));
    const struct {
        QString filename;
        QString size;
        QString sha256;
        bool accepted;
    } cases[] = {
        {"tkmobil_2.5.0.0_amd64.deb", "1", sha, true},
        {"pool/main/tkmobil_2.5.0.0_amd64.deb", "536870912", sha.toUpper(), true},
        {"tkmobil_2.5.0.0_amd64.deb", "536870913", sha, false}, // over 512 MiB
        {"tkmobil_2.5.0.0_amd64.deb", "0", sha, false},
        {"tkmobil_2.5.0.0_amd64.deb", "", sha, false},
        {"tkmobil_2.5.0.0_amd64.deb", "-5", sha, false},
        {"tkmobil_2.5.0.0_amd64.deb", "12 ", sha, false},
        {"tkmobil_2.5.0.0_amd64.deb", "99999999999999999999", sha, false},
        {"tkmobil_2.5.0.0_amd64.deb", "1", sha.left(63), false},
        {"tkmobil_2.5.0.0_amd64.deb", "1", sha.left(63) + "g", false},
        {"tkmobil_2.5.0.0_amd64.deb", "1", "", false},
        {"", "1", sha, false},
        {"TKMobil.exe", "1", sha, false},
        {"setup.sh", "1", sha, false},
        {"../tkmobil.deb", "1", sha, false},
        {"pool/../tkmobil.deb", "1", sha, false},
        {"/tkmobil.deb", "1", sha, false},
        {"https://elsewhere.example/tkmobil.deb", "1", sha, false},
        {"tkmobil.deb?x=1", "1", sha, false},
        {"pool//tkmobil.deb", "1", sha, false},
    };
    for (const auto &c : cases) {
        QString why;
        // The VersionInfo fields in order are version, filename, fileStamp, sha256 and size.
        const auto package =
            releasePackage(VersionInfo{"2.5", c.filename, "202401311300", c.sha256, c.size}, &why);
        EXPECT_EQ(bool(package), c.accepted)
            << c.filename.toStdString() << " " << c.size.toStdString() << " "
            << c.sha256.toStdString();
        // why is filled exactly when the package is refused, and an accepted sha256 comes back in
        // lower case.
        EXPECT_EQ(why.isEmpty(), c.accepted);
        if (package) {
            EXPECT_EQ(package->size, c.size.toLongLong());
            EXPECT_EQ(package->sha256, c.sha256.toLower().toLatin1());
        }
    }
}

} // namespace
