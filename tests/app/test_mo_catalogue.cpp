#include "app/language.h"
#include "app/mo_catalogue.h"
#include "app/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{

const char *const kPo = R"po(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgid "Cancel"
msgstr "Abbrechen"

msgid "Overwrite EEPROM "
msgstr "EEPROM überschreiben "

msgid "&File"
msgstr "&Datei"

msgid "Reset all Settings?\n\rReally?"
msgstr "Alle Einstellungen zurücksetzen?\n\rWirklich?"

msgid "Untranslated"
msgstr ""

msgid "one file"
msgid_plural "%d files"
msgstr[0] "eine Datei"
msgstr[1] "%d Dateien"

msgctxt "menu"
msgid "Open"
msgstr "Öffnen"
)po";

struct Expectation {
    const char *id;
    const char *translation; // nullptr: no entry, the English text stays
};

const Expectation kExpected[] = {
    {"Cancel", "Abbrechen"},
    {"Overwrite EEPROM ", "EEPROM überschreiben "},
    {"Overwrite EEPROM", nullptr}, // the trailing blank is part of the id
    {"&File", "&Datei"},
    {"Reset all Settings?\n\rReally?", "Alle Einstellungen zurücksetzen?\n\rWirklich?"},
    {"Untranslated", nullptr},
    {"one file", "eine Datei"},
    {"Open", nullptr},
    {"menu\x04Open", "Öffnen"},
    {"", nullptr},
    {"Missing", nullptr},
};

QByteArray compile(const QTemporaryDir &dir, const QByteArray &po, const QStringList &options)
{
    const QString poPath = dir.filePath("test.po");
    const QString moPath = dir.filePath("test.mo");
    QFile file(poPath);
    file.open(QIODevice::WriteOnly);
    file.write(po);
    file.close();
    QProcess msgfmt;
    msgfmt.start(TK_MSGFMT, options + QStringList{"-o", moPath, poPath});
    if (!msgfmt.waitForFinished() || msgfmt.exitCode() != 0) {
        ADD_FAILURE() << "msgfmt failed: " << msgfmt.readAllStandardError().toStdString();
        return {};
    }
    QFile mo(moPath);
    mo.open(QIODevice::ReadOnly);
    return mo.readAll();
}

class MoFromMsgfmt : public ::testing::TestWithParam<QStringList>
{
protected:
    QTemporaryDir dir;
};

TEST_P(MoFromMsgfmt, EveryEntry_TranslatesAsMsgfmtWroteIt)
{
    const auto catalogue = MoCatalogue::fromBytes(compile(dir, kPo, GetParam()));
    ASSERT_TRUE(catalogue);
    for (const Expectation &e : kExpected) {
        const QString found = catalogue->lookup(QByteArray(e.id));
        if (e.translation)
            EXPECT_EQ(found, QString::fromUtf8(e.translation)) << e.id;
        else
            EXPECT_TRUE(found.isNull()) << e.id;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MoFromMsgfmt,
                         ::testing::Values(QStringList{}, QStringList{"--endianness=big"},
                                           QStringList{"--endianness=little", "--no-hash"}));

class CorruptMo : public ::testing::Test
{
protected:
    void SetUp() override { good = compile(dir, kPo, {}); }

    void putWord(QByteArray &bytes, qsizetype offset, quint32 value)
    {
        qToLittleEndian(value, bytes.data() + offset);
    }
    quint32 wordAt(const QByteArray &bytes, qsizetype offset)
    {
        return qFromLittleEndian<quint32>(bytes.constData() + offset);
    }

    QTemporaryDir dir;
    QByteArray good;
};

TEST_F(CorruptMo, TruncatedAtAnyLength_IsNoCatalogue)
{
    ASSERT_TRUE(MoCatalogue::fromBytes(good));
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(MoCatalogue::fromBytes(good.left(n))) << "truncated to " << n;
}

TEST_F(CorruptMo, MalformedFields_AreNoCatalogue)
{
    const quint32 originals = wordAt(good, 12);
    const quint32 translations = wordAt(good, 16);
    const quint32 size = quint32(good.size());
    struct Damage {
        const char *what;
        qsizetype offset;
        quint32 value;
    };
    const Damage damages[] = {
        {"magic", 0, 0x12345678},
        {"major revision", 4, 0x00010000},
        {"huge count", 8, 0xFFFFFFFF},
        {"count one past the tables", 8, (size - translations) / 8 + 1},
        {"originals past end", 12, size},
        {"originals near 4 GiB", 12, 0xFFFFFFF8},
        {"translations past end", 16, size - 4},
        {"string length past end", qsizetype(originals) + 8, size},
        {"string length wraps", qsizetype(originals) + 8, 0xFFFFFFFF},
        {"string offset past end", qsizetype(originals) + 12, size + 100},
        {"string offset near 4 GiB", qsizetype(translations) + 12, 0xFFFFFFF0},
        {"string loses its NUL", qsizetype(translations) + 8, wordAt(good, translations + 8) - 1},
    };
    for (const Damage &d : damages) {
        QByteArray bytes = good;
        putWord(bytes, d.offset, d.value);
        EXPECT_FALSE(MoCatalogue::fromBytes(bytes)) << d.what;
    }
}

TEST_F(CorruptMo, AnyWordOverwritten_NeverCrashes)
{
    // Every 32-bit word of the file takes every hostile value; under the sanitizers this
    // shows any read outside the buffer. Some damage leaves a valid catalogue, which is fine.
    const quint32 values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, quint32(good.size())};
    for (qsizetype offset = 0; offset + 4 <= good.size(); offset += 4) {
        for (const quint32 value : values) {
            QByteArray bytes = good;
            putWord(bytes, offset, value);
            if (const auto catalogue = MoCatalogue::fromBytes(bytes))
                catalogue->lookup("Cancel");
        }
    }
}

TEST_F(CorruptMo, FileOverSizeLimit_IsNotRead)
{
    const QString path = dir.filePath("big.locale");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(good);
    file.close();
    EXPECT_TRUE(MoCatalogue::load(path));

    // Trailing bytes are harmless to the format, so only the size can refuse this file.
    ASSERT_TRUE(file.resize(MoCatalogue::kMaxFileBytes + 1));
    EXPECT_FALSE(MoCatalogue::load(path));
    EXPECT_FALSE(MoCatalogue::load(dir.filePath("missing.locale")));
}

class LanguageBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        writeCatalogue("de.locale", "msgid \"Cancel\"\nmsgstr \"Abbrechen\"\n");
        writeCatalogue("en.locale", "msgid \"Cancel\"\nmsgstr \"Cancel (en)\"\n");
        writeCatalogue("fr.txt", "msgid \"Cancel\"\nmsgstr \"Annuler\"\n");
    }
    void TearDown() override { tk::setCatalogue(nullptr); }

    void writeCatalogue(const QString &name, const QByteArray &po)
    {
        const QByteArray mo = compile(dir, po, {});
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mo);
    }

    QTemporaryDir dir;
};

TEST_F(LanguageBinding, Code_IsNormalisedAndBindsItsCatalogue)
{
    struct Case {
        const char *code;
        const char *language;
        const char *cancel;
    };
    const Case cases[] = {
        {"", "de", "Abbrechen"},        {"de", "de", "Abbrechen"}, {"EN", "en", "Cancel (en)"},
        {" En ", "en", "Cancel (en)"},  {"fr", "fr", "Cancel"}, // no fr.locale: English
        {"../de", "../de", "Cancel"},                           // not a plain name: never looked up
        {"fr.txt", "fr.txt", "Cancel"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(tk::bindLanguage(dir.path(), c.code), c.language) << c.code;
        EXPECT_EQ(tk::tr("Cancel"), c.cancel) << c.code;
    }
}

TEST_F(LanguageBinding, DamagedCatalogue_LeavesEnglish)
{
    QFile file(dir.filePath("de.locale"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.resize(file.size() - 1);
    file.close();
    tk::bindLanguage(dir.path(), "en");
    EXPECT_EQ(tk::bindLanguage(dir.path(), "de"), "de");
    EXPECT_EQ(tk::tr("Cancel"), "Cancel");
}

} // namespace

namespace
{

TEST(ShippedCatalogues, GermanTranslatesAndEnglishKeepsTheIds)
{
    // ctest names the program folder; run by hand, the test sits beside it.
    const QString bin =
        qEnvironmentVariable("TK_BIN_DIR", QCoreApplication::applicationDirPath() + "/../bin");
    const char *const reset = "Reset all Settings?\n\r(The pairing of transmitter(s) with "
                              "Receiver(s) remains unaffected.)";
    tk::bindLanguage(bin, "de");
    EXPECT_EQ(tk::tr("&Close"), QString::fromUtf8("S&chließen"));
    EXPECT_TRUE(tk::tr(reset).startsWith("Alle Einstellungen")) << tk::tr(reset).toStdString();
    EXPECT_TRUE(tk::tr(reset).contains("\n\r("));
    tk::bindLanguage(bin, "en");
    EXPECT_EQ(tk::tr("&Close"), "&Close");
    EXPECT_EQ(tk::tr(reset), reset);
    tk::setCatalogue(nullptr);
}

} // namespace
