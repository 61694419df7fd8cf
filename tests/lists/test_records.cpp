/*
 * Checks the conversions between text and the bytes a receiver list carries. It covers the
 * Windows-1252 helpers, the 10-byte transmitter ID written as grouped hex text, the packing and
 * unpacking of one list record, and the basic TransmitterList operations. The two helpers in the
 * anonymous namespace build a zeroed record with only the name field set, and read the whole name
 * field back. Record tests use them to check one field at a time, padding included. No test shares
 * state with another.
 */
#include "app/code_page.h"
#include "app/tk_error.h"
#include "lists/transmitter_list.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

// The braces value-initialise the record, so every byte outside the copied name stays zero. The
// copy is unbounded, so nameField must fit in the record after kRecordNameOffset.
ListRecord recordWithName(QByteArrayView nameField)
{
    ListRecord record{};
    std::copy(nameField.begin(), nameField.end(), record.begin() + kRecordNameOffset);
    return record;
}

// Returns all kRecordNameSize bytes, trailing zeros included, so tests can check the padding as
// well as the text.
QByteArray nameField(const ListRecord &record)
{
    return QByteArray(record.data() + kRecordNameOffset, kRecordNameSize);
}

} // namespace

// All 256 byte values must come back unchanged through QString. ansiToUtf8 must also agree with
// fromAnsi, so the two decoding paths cannot drift apart.
TEST(CodePage, EveryByte_SurvivesRoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(toAnsi(fromAnsi(all)), all);
    EXPECT_EQ(QString::fromStdString(ansiToUtf8(all)), fromAnsi(all));
}

TEST(CodePage, Characters_MapToWindows1252)
{
    struct Case {
        const char16_t *text;
        QByteArray bytes;
    };
    // A character missing from the code page becomes one '?'. A character needing a UTF-16
    // surrogate pair also yields a single '?', not two.
    const Case cases[] = {
        {u"Küche ä ö ü ß", "K\xfc"
                           "che \xe4 \xf6 \xfc \xdf"},
        {u"€ – „“ ™ Ÿ", "\x80 \x96 \x84\x93 \x99 \x9f"},
        {u"中 ā", "? ?"},         // not in the code page
        {u"x\U0001F600y", "x?y"}, // one character beyond 16 bits, one substitute
    };
    for (const Case &c : cases) {
        EXPECT_EQ(toAnsi(QString::fromUtf16(c.text)), c.bytes);
    }
}

TEST(SerialNum, KnownValues_FormatAsText)
{
    // The 10 bytes print as upper-case hex in groups of 5, 2, 2 and 1 bytes, joined by colons.
    EXPECT_EQ(serialNumFromBytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xFF}),
              "0123456789:ABCD:EF00:FF");
    EXPECT_EQ(serialNumFromBytes({}), "0000000000:0000:0000:00");
    TransmitterId ones;
    ones.fill(0xFF);
    EXPECT_EQ(serialNumFromBytes(ones), "FFFFFFFFFF:FFFF:FFFF:FF");
}

// The other nine bytes are random on each pass, so every value meets varied neighbours in every
// position. The fixed seed keeps any failure reproducible.
TEST(SerialNum, EveryByteValueInEveryPosition_SurvivesRoundTrip)
{
    std::mt19937 random(12345);
    for (int position = 0; position < kTransmitterIdSize; ++position) {
        for (int value = 0; value < 256; ++value) {
            TransmitterId id;
            for (auto &b : id)
                b = std::uint8_t(random());
            id[position] = std::uint8_t(value);
            const QByteArray text = serialNumFromBytes(id);
            ASSERT_EQ(text.size(), kSerialNumLength);
            // ASSERT stops at the first mismatch instead of reporting thousands, and the failing
            // text is printed with it.
            ASSERT_EQ(bytesFromSerialNum(text), id) << text.constData();
        }
    }
}

// Parsing reads hex pairs at fixed offsets. Case, the characters between groups and anything after
// character 23 make no difference.
TEST(SerialNum, LenientTexts_ConvertLikeTheCanonicalText)
{
    const TransmitterId expected = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xFF};
    for (const char *text : {
             "0123456789:ABCD:EF00:FF",
             "0123456789:abcd:ef00:ff",          // lower case
             "0123456789-ABCD EF00xFF",          // anything in the separators' places
             "0123456789:ABCD:EF00:FF and more", // beyond 23 characters
         }) {
        EXPECT_EQ(bytesFromSerialNum(text), expected) << text;
    }
    // 22 characters: the last pair is the single digit left.
    EXPECT_EQ(bytesFromSerialNum("0123456789:ABCD:EF00:F")[9], 0x0F);
}

TEST(SerialNum, InvalidTexts_RaiseConversionError)
{
    for (const char *text : {
             "0123456789:ABCD:EF00:",   // 21 characters: empty last pair
             "",                        //
             "0123456789:ABCD:EG00:FF", // not a hex digit
             "0123456789:ABCD:EF00: F", // no spaces
             "+123456789:ABCD:EF00:FF", // no sign
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): split so the escape ends before F
             "0123456789:ABCD:EF00:\xC4"
             "F",
         }) {
        EXPECT_THROW(bytesFromSerialNum(text), TkError) << text;
    }
    // FAIL() catches the case where nothing is thrown. The message must quote the rejected text.
    try {
        bytesFromSerialNum("Kitchen");
        FAIL();
    } catch (const TkError &e) {
        EXPECT_TRUE(e.message().contains("Kitchen")) << e.message().toStdString();
    }
}

// The layout is ID in bytes 0–9, name from kRecordNameOffset, and a tail from byte 26. A freshly
// read entry has status sOff and a LastUpdate of 0.0.
TEST(ListRecord, Read_TakesIdNameAndStatus)
{
    ListRecord record = recordWithName("Hall\0garbage");
    const TransmitterId id = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::copy(id.begin(), id.end(), record.begin());
    std::fill(record.begin() + 26, record.end(), char(0xEE)); // not interpreted

    const auto entry = transmitterFromRecord(record);
    EXPECT_EQ(entry->SerialNum, "0102030405:0607:0809:0A");
    EXPECT_EQ(entry->Name, "Hall");
    EXPECT_EQ(entry->Status, sOff);
    EXPECT_EQ(entry->LastUpdate, 0.0);
}

TEST(ListRecord, NameFieldEdges_Read)
{
    // A 16-byte name with no terminating zero is still read whole. A leading zero gives an empty
    // name. The byte 0xFC stays a raw byte in Name.
    EXPECT_EQ(transmitterFromRecord(recordWithName("ABCDEFGHIJKLMNOP"))->Name, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(transmitterFromRecord(recordWithName(QByteArrayView("\0Hall", 5)))->Name, "");
    EXPECT_EQ(transmitterFromRecord(recordWithName("K\xfc"
                                                   "che"))
                  ->Name,
              "K\xfc"
              "che");
}

TEST(ListRecord, Write_FillsIdNameAndZeroTail)
{
    struct Case {
        QByteArray name;
        QByteArray field;
    };
    // A name is cut to 15 bytes and zero-padded, so the field always ends in a zero. For example,
    // the 20-character name keeps "ABCDEFGHIJKLMNO" plus one zero.
    const Case cases[] = {
        {"", QByteArray(16, '\0')},
        {"Hall", QByteArray("Hall") + QByteArray(12, '\0')},
        {"ABCDEFGHIJKLMNO", QByteArray("ABCDEFGHIJKLMNO") + QByteArray(1, '\0')},
        {"ABCDEFGHIJKLMNOPQRST", QByteArray("ABCDEFGHIJKLMNO") + QByteArray(1, '\0')},
    };
    for (const Case &c : cases) {
        const auto entry = makeTransmitter("0123456789:ABCD:EF00:FF", c.name);
        const ListRecord record = recordFromTransmitter(*entry);
        EXPECT_EQ(QByteArray(record.data(), 10), QByteArray::fromHex("0123456789ABCDEF00FF"));
        EXPECT_EQ(nameField(record), c.field) << c.name.constData();
        // Bytes 26–32, the tail after the name, are written as zeros.
        EXPECT_EQ(QByteArray(record.data() + 26, 7), QByteArray(7, '\0'));
        EXPECT_EQ(entry->Name, c.name); // the entry keeps its whole name
    }
}

TEST(ListRecord, WriteWithInvalidId_Throws)
{
    // An ID that does not parse raises TkError rather than producing a record.
    EXPECT_THROW(recordFromTransmitter(*makeTransmitter("not an id", "Hall")), TkError);
}

TEST(transmitters, AppendRemoveClear_KeepOrder)
{
    TransmitterList list;
    list.clear(); // an empty list stays empty
    EXPECT_TRUE(list.isEmpty());

    for (const char *name : {"A", "B", "C"})
        list.append(makeTransmitter("0000000000:0000:0000:00", name));
    // Removing index 1 from A, B, C leaves A, C in order. Indexes outside 0..count-1 throw.
    list.removeAt(1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(0).Name, "A");
    EXPECT_EQ(list.at(1).Name, "C");
    EXPECT_THROW(list.at(2), TkError);
    EXPECT_THROW(list.removeAt(-1), TkError);

    // clone() copies the entries themselves, so renaming or clearing the original leaves the copy
    // untouched.
    TransmitterList copy = list.clone();
    list.at(0).Name = "changed";
    EXPECT_EQ(copy.at(0).Name, "A");

    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(copy.count(), 2);
}
