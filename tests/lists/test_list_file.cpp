/*
 * Tests the JSON list file in both directions. listFileBytes and writeJson produce compact JSON
 * with a fixed member order, code-page text and a UTC time. readJson and parseListFile take it
 * back, turning scalar values into text and refusing malformed files without touching the target
 * list. Two readers exist, readListFileDirect and readListFileJson. Fixed and mutated files check
 * that the direct one never accepts more than the JSON one or reads a file differently. Further
 * tests cover huge nesting, a missing file or folder, and a save cut off by a file-size limit.
 */
#include "app/code_page.h"
#include "app/tk_error.h"
#include "lists/list_file.h"
#include "lists/list_file_readers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <random>
#include <sys/resource.h>

namespace
{

// UTC already, so saved files show this time unshifted.
const QDateTime kSavedAt(QDate(2025, 3, 2), QTime(9, 5, 3, 7), Qt::UTC);

// A failed open adds a test failure without stopping the test, and the unopened file then reads as
// an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// An ASSERT here returns only from this helper, so the calling test carries on after a failed
// write.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Pairs are (name, ID), the reverse of the listOf helper in test_list_check.cpp.
TransmitterList listOf(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    TransmitterList list;
    for (const auto &[name, id] : entries)
        list.append(makeTransmitter(id, name));
    return list;
}

// Reduces a list to (Name, SerialNum) byte pairs so two lists compare by value in EXPECT_EQ.
std::vector<std::pair<QByteArray, QByteArray>> contents(const TransmitterList &list)
{
    std::vector<std::pair<QByteArray, QByteArray>> result;
    for (const auto &entry : list)
        result.emplace_back(entry->Name, entry->SerialNum);
    return result;
}

class ListFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("list.json")) const
    {
        return m_dir.filePath(name);
    }

    QTemporaryDir m_dir;
};

} // namespace

// Members come out without spaces and always in this order, with empty SuperviserID, UserID and
// Location. An empty list still ends in an empty Transmitters array.
TEST(ListFileFormat, Save_WritesCompactMembersInOrder)
{
    const TransmitterList list =
        listOf({{"Hall", "0123456789:ABCD:EF00:FF"}, {"Gate", "0000000000:0000:0000:01"}});
    EXPECT_EQ(listFileBytes(list, "Tarvesk Mobil Rarevavuzuve", kSavedAt),
              R"({"SuperviserID":"","UserID":"","Info":"Tarvesk Mobil Rarevavuzuve",)"
              R"("Location":"","DateTime":"2025-03-02T09:05:03.7Z","Transmitters":[)"
              R"({"Name":"Hall","ID":"0123456789:ABCD:EF00:FF"},)"
              R"({"Name":"Gate","ID":"0000000000:0000:0000:01"}]})");
    EXPECT_TRUE(listFileBytes({}, "", kSavedAt).endsWith(R"("Transmitters":[]})"));
}

// Times are converted to UTC and end in "Z". Berlin 01:30 in summer becomes 23:30 on the previous
// day.
TEST(ListFileFormat, DateTime_IsUtcWithShortMilliseconds)
{
    struct Case {
        QDateTime time;
        const char *text;
    };
    const Case cases[] = {
        {kSavedAt, "2025-03-02T09:05:03.7Z"},
        {QDateTime(QDate(2025, 3, 2), QTime(9, 5, 3, 0), Qt::UTC), "2025-03-02T09:05:03.0Z"},
        {QDateTime(QDate(2025, 3, 2), QTime(9, 5, 3, 70), Qt::UTC), "2025-03-02T09:05:03.70Z"},
        {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
         "2025-12-31T23:59:59.999Z"},
        // Local time in Berlin, summer: two hours ahead of UTC.
        {QDateTime(QDate(2025, 7, 1), QTime(1, 30, 0, 250), QTimeZone("Europe/Berlin")),
         "2025-06-30T23:30:00.250Z"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatListDateTime(c.time), c.text);
}

TEST(ListFileFormat, Strings_UseShortAndLowerCaseEscapes)
{
    struct Case {
        QByteArray name;
        const char *json;
    };
    const Case cases[] = {
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {QByteArray("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f\xe4\x80", "\"\x7f\xe4\x80\""}, // written as they are, in the code page
    };
    for (const Case &c : cases) {
        TransmitterList list;
        list.append(makeTransmitter("0000000000:0000:0000:00", c.name));
        const QByteArray file = listFileBytes(list, "", kSavedAt);
        EXPECT_TRUE(file.contains(QByteArray("{\"Name\":") + c.json + ",")) << file.constData();
        // and they read back to the same name
        EXPECT_EQ(parseListFile(file, "f").at(0).Name, c.name);
    }
}

// writeJson writes no byte-order mark. A character outside the code page in Info becomes "?", and
// no byte 0xC3, a UTF-8 lead byte, appears. Reading the file back gives the same name and ID
// bytes, and every loaded entry starts in status sOff.
TEST_F(ListFileTest, NonAsciiNames_RoundTripInWindows1252)
{
    const TransmitterList list = listOf({{"K\xfc"
                                          "che",
                                          "0123456789:ABCD:EF00:FF"},
                                         {"\xe4\xf6\xfc\xdf \x80", "FFFFFFFFFF:FFFF:FFFF:FF"},
                                         {"", "0000000000:0000:0000:00"}});
    writeJson(list, path(), QString::fromUtf8("Büro € 中"), kSavedAt);

    const QByteArray bytes = readAll(path());
    EXPECT_TRUE(bytes.startsWith("{\"SuperviserID\"")); // no byte-order mark
    EXPECT_TRUE(bytes.contains("\"Info\":\"B\xfcro \x80 ?\""));
    EXPECT_TRUE(bytes.contains("\"Name\":\"\xe4\xf6\xfc\xdf \x80\""));
    EXPECT_FALSE(bytes.contains("\xc3")); // nothing in UTF-8

    TransmitterList loaded;
    readJson(loaded, path());
    EXPECT_EQ(contents(loaded), contents(list));
    for (const auto &entry : loaded)
        EXPECT_EQ(entry->Status, sOff);
}

// Numbers and booleans become their literal text, so 1.50 keeps its trailing zero. Missing members
// stay empty, and unknown or nested members are ignored. A repeated member takes its last value.
// Escapes outside the code page become "?", a surrogate pair counting as one character.
TEST_F(ListFileTest, ValidFiles_LoadWithCoercions)
{
    struct Case {
        const char *json;
        std::vector<std::pair<QByteArray, QByteArray>> entries; // name, ID
    };
    const Case cases[] = {
        {"{}", {}},
        {R"({"Transmitters":[]})", {}},
        {R"({"Transmitters":[{"Name":"A","ID":123}]})", {{"A", "123"}}},
        {R"({"Transmitters":[{"Name":true,"ID":-5},{"Name":false,"ID":1.50}]})",
         {{"true", "-5"}, {"false", "1.50"}}},
        {R"({"Transmitters":[{},{"ID":"X"},{"Name":"N"}]})", {{"", ""}, {"", "X"}, {"N", ""}}},
        {" {\"Transmitters\" : [ {\"ID\":\"X\",\n\"Name\":\"N\"} ] }\r\n", {{"N", "X"}}},
        // other members and anything nested elsewhere are ignored
        {R"({"Info":{"Transmitters":[{"Name":"no"}]},"Transmitters":[{"Name":"A",)"
         R"("More":{"Name":"no","x":[[]]},"ID":"1"}],"Later":[{"Name":"no"}]})",
         {{"A", "1"}}},
        // a repeated member counts once, the last one
        {R"({"Transmitters":[{"Name":"old"}],"Transmitters":[{"Name":"new"}]})", {{"new", ""}}},
        // escapes beyond the code page become "?"
        {R"({"Transmitters":[{"Name":"\u00e4\u4e2d\ud83d\ude00"}]})", {{"\xe4??", ""}}},
    };
    for (const Case &c : cases) {
        writeAll(path(), c.json);
        // Each case starts from a one-entry list, so a success shows that readJson replaces the
        // entries rather than appending to them.
        TransmitterList list = listOf({{"before", "0000000000:0000:0000:00"}});
        readJson(list, path());
        EXPECT_EQ(contents(list), c.entries) << c.json;
    }
}

// Each file must be refused with a TkError whose message contains the path, and the list must keep
// its old entry. The cases are: empty or blank text, a top level that is not an object,
// Transmitters not an array of objects, null or container values for Name or ID, a cut-short file,
// text after the object, a byte-order mark and a NUL byte inside a string.
TEST_F(ListFileTest, BadFiles_AreRefusedAndLeaveTheListAsItWas)
{
    const QByteArray cases[] = {
        "",
        " \r\n\t ",
        "[]",
        R"("Transmitters")",
        R"({"Transmitters":{}})",
        R"({"Transmitters":null})",
        R"({"Transmitters":[null]})",
        R"({"Transmitters":[{"Name":"A"},7]})",
        R"({"Transmitters":[{"Name":null}]})",
        R"({"Transmitters":[{"ID":[]}]})",
        R"({"Transmitters":[{"ID":{}}]})",
        R"({"Transmitters":[{"Name":"A","ID":"1"},{"Name":"B")", // cut short
        R"({"Transmitters":[]} x)",
        "\xef\xbb\xbf{}", // a UTF-8 byte-order mark reads as three characters
        QByteArrayLiteral("{\"Transmitters\":[{\"Name\":\"A\0\"}]}"),
    };
    for (const QByteArray &bytes : cases) {
        writeAll(path(), bytes);
        TransmitterList list = listOf({{"Hall", "0123456789:ABCD:EF00:FF"}});
        try {
            readJson(list, path());
            ADD_FAILURE() << "accepted: " << bytes.constData();
        } catch (const TkError &e) {
            EXPECT_TRUE(e.message().contains(path())) << e.message().toStdString();
        }
        EXPECT_EQ(contents(list), contents(listOf({{"Hall", "0123456789:ABCD:EF00:FF"}})))
            << bytes.constData();
    }
}

namespace
{

// The direct reader must never accept what the JSON reader refuses, nor read a file
// differently: wherever it answers, both give the same entries.
void expectReadersAgree(const QByteArray &bytes)
{
    const std::optional<TransmitterList> direct = readListFileDirect(bytes);
    // The direct reader may decline any file; a nullopt leaves it to the JSON reader and is never
    // a failure.
    if (!direct)
        return;
    // If readListFileJson throws where the direct reader answered, the direct reader accepted too
    // much, and that is reported as a failure.
    try {
        EXPECT_EQ(contents(*direct), contents(readListFileJson(bytes, "f", nullptr)))
            << bytes.constData();
    } catch (const TkError &e) {
        ADD_FAILURE() << "the direct reader took what JSON refuses: " << bytes.constData() << "\n  "
                      << e.message().toStdString();
    }
}

} // namespace

// These files must all be taken by the direct reader itself, not just agree with the JSON reader.
// They include its own output, extra whitespace, booleans, repeated members, nested ignored
// content and escaped member names that match no known member.
TEST(ListFileReaders, CommonFiles_AreReadDirectlyWithTheSameEntries)
{
    const QByteArray written = listFileBytes(listOf({{"K\xfc"
                                                      "che \x80\x81\x9f\x7f",
                                                      "0123456789:ABCD:EF00:FF"},
                                                     {"a\"b\\c/d\b\t\n\f\r", "1"},
                                                     {"", ""}}),
                                             "Info \"quoted\"", kSavedAt);
    const QByteArray cases[] = {
        written,
        listFileBytes({}, "", kSavedAt),
        "{}",
        " {\"Transmitters\" : [ {\"ID\":\"X\",\n\"Name\":\"N\"} ] }\r\n",
        R"({"Transmitters":[{"Name":true,"ID":false},{},{"Name":"A","Name":"B"}]})",
        R"({"Transmitters":[{"Name":"old"}],"Transmitters":[{"Name":"new"}]})",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one file, in two pieces
        R"({"Info":{"Transmitters":[{"Name":"no"}]},"Transmitters":[{"Name":"A",)"
        R"("More":{"Name":"no","x":[[],{},null,true,"\/"]},"ID":"1"}],"Later":[{"Name":"no"}]})",
        R"({"Tr\/ansmitters":[{"Name":"no"}],"N\\ame":null})",
    };
    for (const QByteArray &bytes : cases) {
        EXPECT_TRUE(readListFileDirect(bytes).has_value()) << bytes.constData();
        expectReadersAgree(bytes);
    }
}

TEST(ListFileReaders, MutatedFiles_NeverReadDifferently)
{
    const QByteArray seeds[] = {
        R"({"SuperviserID":"","Transmitters":[{"Name":"A\tb","ID":"0123456789:ABCD:EF00:FF"},)"
        R"({"Name":true,"ID":"1","x":[{"y":null},[]]}],"Later":{"a":[false]}})",
        R"({"Transmitters":[{"Name":"a\"b\\c\/d\u00e4","ID":12}]})",
    };
    // Mostly the characters that matter to JSON, so mutations reach deep into the grammar.
    const QByteArray alphabet =
        QByteArrayLiteral("{}[]\":,\\/ \t\r\nbfnrtu0e-.aslNIDT\x01\x7f\xe4");
    // A fixed seed makes the 30000 mutated files the same on every run.
    std::mt19937 random(815);
    for (int i = 0; i < 30000; ++i) {
        QByteArray bytes = seeds[random() % std::size(seeds)];
        // One to three edits per file. Each edit replaces, inserts or removes one byte at a random
        // position, using a byte from the alphabet above.
        for (int n = 1 + int(random() % 3); n > 0; --n) {
            const int at = int(random() % bytes.size());
            const char c = alphabet[int(random() % alphabet.size())];
            switch (random() % 3) {
            case 0:
                bytes[at] = c;
                break;
            case 1:
                bytes.insert(at, c);
                break;
            default:
                bytes.remove(at, 1);
            }
        }
        expectReadersAgree(bytes);
    }
}

TEST_F(ListFileTest, MissingFile_IsRefused)
{
    TransmitterList list = listOf({{"Hall", "0123456789:ABCD:EF00:FF"}});
    // The failed read leaves the list's one entry in place.
    EXPECT_THROW(readJson(list, path("missing.json")), TkError);
    EXPECT_EQ(list.count(), 1);
    // writeJson does not create missing folders; the target folder must exist, or it throws.
    EXPECT_THROW(writeJson(list, path("no/such/folder.json"), ""), TkError);
}

// Brackets nested a million deep, and 2000 valid files with random bytes overwritten, may be
// refused with TkError. The test passes only if parseListFile returns or throws TkError for every
// input.
TEST_F(ListFileTest, HostileInput_NeverCrashes)
{
    const QByteArray valid = listFileBytes(
        listOf({{"Hall", "0123456789:ABCD:EF00:FF"}, {"Gate", "1"}}), "info", kSavedAt);
    std::mt19937 random(4711);
    std::vector<QByteArray> inputs = {
        QByteArray(1'000'000, '['),
        QByteArray(500'000, '{') + "\"a\":", "{\"Transmitters\":[" + QByteArray(1'000'000, '[')};
    for (int i = 0; i < 2000; ++i) {
        QByteArray mutated = valid;
        for (int n = 1 + int(random() % 4); n > 0; --n)
            mutated[int(random() % mutated.size())] = char(random());
        inputs.push_back(mutated);
    }
    for (const QByteArray &bytes : inputs) {
        try {
            parseListFile(bytes, "f");
        } catch (const TkError &) {
        }
    }
}

// A save that fails partway must leave the earlier file byte for byte, so writeJson must not
// replace the target until the new content is fully written.
TEST_F(ListFileTest, FailedSave_LeavesTheOldFileWhole)
{
    const TransmitterList small = listOf({{"Hall", "0123456789:ABCD:EF00:FF"}});
    writeJson(small, path(), "old", kSavedAt);
    const QByteArray before = readAll(path());

    TransmitterList large;
    for (int i = 0; i < 1000; ++i)
        large.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Transmitter"));

    // Let the disk "fill up" after 4 KiB: writes beyond that fail.
    std::signal(SIGXFSZ, SIG_IGN);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With it ignored, a
    // write past the limit fails instead. The old limit is kept so it can be restored.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // The small file fits under 4096 bytes, while the 1000-entry list is far larger, so its save
    // fails partway.
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(writeJson(large, path(), "new", kSavedAt), TkError);
    // Restored before the checks, so later writes in this process are not limited.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(readAll(path()), before);
    // Only list.json remains; a failed save leaves no other file beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"list.json"});
}
