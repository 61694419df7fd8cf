#include "app/ini_file.h"
#include "app/tk_error.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

const QByteArray kSample = "; firmware information\r\n"
                           "[Info]\r\n"
                           "  de = <b>Neu</b>: schneller \r\n"
                           "EN=first\r\n"
                           "en=second\r\n"
                           "quoted=\"setup.exe\"\r\n"
                           "latin=Gr\xFC\xDF"
                           "e\r\n"
                           "utf8=Gr\xC3\xBC\xC3\x9F"
                           "e\r\n"
                           "empty=\r\n"
                           "noequals\r\n"
                           "[eeprom]\r\n"
                           "MinFirmware=V01.30\r\n"
                           "[INFO]\r\n"
                           "late=ignored\r\n";

struct Lookup {
    const char *section;
    const char *key;
    QString expected;
};

class IniLookup : public ::testing::TestWithParam<Lookup>
{
};

TEST_P(IniLookup, ProfileRules_GiveExpectedText)
{
    const IniFile ini = IniFile::fromBytes(kSample);
    const Lookup &c = GetParam();
    EXPECT_EQ(ini.profileString(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookup,
    ::testing::Values(Lookup{"info", "DE", QStringLiteral("<b>Neu</b>: schneller")},
                      Lookup{"INFO", "en", QStringLiteral("first")}, // first duplicate wins
                      Lookup{"info", "quoted", QStringLiteral("setup.exe")},
                      Lookup{"info", "latin", QStringLiteral("Gr\u00FC\u00DFe")},
                      Lookup{"info", "utf8", QStringLiteral("Gr\u00FC\u00DFe")},
                      Lookup{"info", "empty", QString()}, Lookup{"info", "missing", QString()},
                      Lookup{"info", "noequals", QString()},
                      Lookup{"info", "late", QString()}, // second [INFO] is not searched
                      Lookup{"Eeprom", "minfirmware", QStringLiteral("V01.30")},
                      Lookup{"nosection", "de", QString()}));

TEST(IniFile, LongValue_CutTo2047Characters)
{
    const IniFile ini = IniFile::fromBytes("[info]\nde=" + QByteArray(5000, 'x') + "\n");
    EXPECT_EQ(ini.profileString("info", "de").size(), IniFile::kProfileValueMax);
    EXPECT_EQ(ini.value("info", "de").size(), 5000);
    EXPECT_EQ(ini.rawValue("info", "de").size(), 5000);
}

TEST(IniFile, CutInsideSurrogatePair_DropsTheHalf)
{
    // U+1F600 is two UTF-16 units; cutting after the first would leave a broken character.
    const IniFile ini = IniFile::fromBytes("[s]\nk=a\xF0\x9F\x98\x80\n");
    EXPECT_EQ(ini.value("s", "k", 2), QStringLiteral("a"));
    EXPECT_EQ(ini.value("s", "k", 3), QString::fromUtf8("a\xF0\x9F\x98\x80"));
}

TEST(IniFile, Load_HonoursSizeLimitAndReportsMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("tkmobil.ver");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[info]\nFileStamp=202401021530\n");
    file.close();

    EXPECT_EQ(IniFile::load(path).profileString("info", "filestamp"), "202401021530");
    EXPECT_NO_THROW(IniFile::load(path, file.size()));
    EXPECT_THROW(IniFile::load(path, file.size() - 1), TkError);
    EXPECT_THROW(IniFile::load(dir.filePath("missing.ver")), TkError);
    EXPECT_EQ(IniFile::loadIfPresent(dir.filePath("missing.ver")).value("info", "FileStamp"),
              QString());
    EXPECT_THROW(IniFile::load(dir.path()), TkError); // a folder is no file
}

TEST(IniFile, Edit_KeepsEveryOtherLineAsItWas)
{
    IniFile ini = IniFile::fromBytes(kSample);
    ini.setValue("info", "En", "changed");         // existing key, file's spelling kept
    ini.setValue("eeprom", "Extra", "1");          // new key in an existing section
    ini.setValue("Application", "Language", "en"); // new section
    const QByteArray expected = "; firmware information\r\n"
                                "[Info]\r\n"
                                "  de = <b>Neu</b>: schneller \r\n"
                                "EN=changed\r\n"
                                "en=second\r\n"
                                "quoted=\"setup.exe\"\r\n"
                                "latin=Gr\xFC\xDF"
                                "e\r\n"
                                "utf8=Gr\xC3\xBC\xC3\x9F"
                                "e\r\n"
                                "empty=\r\n"
                                "noequals\r\n"
                                "[eeprom]\r\n"
                                "MinFirmware=V01.30\r\n"
                                "Extra=1\r\n"
                                "[INFO]\r\n"
                                "late=ignored\r\n"
                                "\r\n"
                                "[Application]\r\n"
                                "Language=en\r\n";
    EXPECT_EQ(ini.toBytes(), expected);
    EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).toBytes(), expected);
}

TEST(IniFile, ValueStartingWithByteOrderMark_ReadsBackAsWritten)
{
    // Found by fuzzing: the decoder took the character for the file's own mark.
    IniFile ini = IniFile::fromBytes("\xEF\xBB\xBF[s]\nk=1\n");
    const QString value = QChar(0xFEFF) + QStringLiteral("x");
    ini.setValue("s", "k", value);
    EXPECT_EQ(IniFile::fromBytes(ini.toBytes()).value("s", "k"), value);
}

TEST(IniFile, NewKey_GoesAboveBlankSeparator)
{
    IniFile ini = IniFile::fromBytes("[a]\nx=1\n\n[b]\ny=2\n");
    ini.setValue("a", "z", "3");
    EXPECT_EQ(ini.toBytes(), "[a]\nx=1\nz=3\n\n[b]\ny=2\n");
}

TEST(IniFile, NamesOrValuesBreakingTheLayout_AreRefused)
{
    IniFile ini;
    EXPECT_THROW(ini.setValue("a", "k", "two\nlines"), TkError);
    EXPECT_THROW(ini.setValue("a", "k=x", "v"), TkError);
    EXPECT_THROW(ini.setValue("a]", "k", "v"), TkError);
    EXPECT_THROW(ini.setValue("a", "", "v"), TkError);
    EXPECT_TRUE(ini.toBytes().isEmpty());
}

} // namespace
