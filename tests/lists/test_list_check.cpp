// What a receiver takes of a list, the changes one list makes to another, and writing a
// list over a receiver's own with its backup first.
#include "app/tk_error.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "lists/list_check.h"
#include "lists/list_file.h"
#include "lists/list_replace.h"
#include "lists/receiver_list.h"

#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

// Origin recorded with each backup the replacements below make; port and serial fields are left
// empty.
const ListOrigin kOrigin{"RX8", "1.27", {}, {}, {}};

// Pairs are (ID, name), the reverse of the listOf helper in test_list_file.cpp.
TransmitterList listOf(std::initializer_list<std::pair<const char *, const char *>> entries)
{
    TransmitterList list;
    for (const auto &[id, name] : entries)
        list.append(makeTransmitter(id, name));
    return list;
}

} // namespace

// Length is counted in code-page bytes. 15 bytes pass and 16 are too long. The third name has
// three characters that take two bytes each in UTF-8, 18 bytes in all, but one byte each in the
// code page, 15 in all, so it passes. A character the code page lacks sets only unmappable.
TEST(ListCheck, TransmitterName_LengthInCodePageBytesAndUnmappableCharacters)
{
    struct Case {
        QString name;
        bool tooLong;
        bool empty;
        bool unmappable;
    };
    const Case cases[] = {
        {"Fifteen chars!!", false, false, false},
        {"Sixteen chars!!!", true, false, false},
        {QString::fromUtf8("Küche Küche Küc"), false, false, false}, // 15 bytes in Windows-1252
        {"", false, true, false},
        {QString::fromUtf8("Hall 中"), false, false, true},
    };
    for (const Case &c : cases) {
        const NameCheck check = checkTransmitterName(c.name);
        EXPECT_EQ(check.tooLong, c.tooLong) << c.name.toStdString();
        EXPECT_EQ(check.empty, c.empty) << c.name.toStdString();
        EXPECT_EQ(check.unmappable, c.unmappable) << c.name.toStdString();
    }
}

// parseListFile keeps an escape inside the code page as its byte, turns one outside it into "?",
// and records the entry's index in lossy. checkListForReceiver refuses a list given such indices,
// while the call without them accepts a plain list.
TEST(ListCheck, ListFileWithEscapedForeignCharacter_IsReportedLossyAndRefused)
{
    QList<int> lossy;
    const TransmitterList list =
        parseListFile(R"({"Transmitters":[{"Name":"Hall","ID":"0000000000:0000:0000:00"},)"
                      R"({"Name":"K\u00fcche \u4e2d","ID":"0000000000:0000:0000:01"}]})",
                      "f.json", &lossy);
    EXPECT_EQ(lossy, QList<int>{1});
    EXPECT_EQ(list.at(1).Name, "K\xfc"
                               "che ?");
    EXPECT_THROW(checkListForReceiver(list, lossy), TkError);
    EXPECT_NO_THROW(checkListForReceiver(listOf({{"0000000000:0000:0000:00", "Hall"}})));
}

// A list read from a receiver can always be written back: a name the record cuts, and
// names alike once cut, are noted, never refused.
TEST(ListCheck, LongAndAlikeNames_AreNotedNotRefused)
{
    // Entries 0 and 2 have 16 characters and are cut to 15. Once cut, they differ only in letter
    // case, as do entries 1 and 4, so alike names are compared without regard to case.
    const TransmitterList list = listOf({{"0000000000:0000:0000:00", "Sixteen chars!!A"},
                                         {"0000000000:0000:0000:01", "Hall"},
                                         {"0000000000:0000:0000:02", "SIXTEEN CHARS!!B"},
                                         {"0000000000:0000:0000:03", "Fifteen chars!!"},
                                         {"0000000000:0000:0000:04", "hall"}});
    const ListNotes notes = checkListForReceiver(list);
    EXPECT_EQ(notes.cutNames, (QList<int>{0, 2}));
    EXPECT_EQ(notes.alikeNames, (QList<QList<int>>{{0, 2}, {1, 4}}));
    // One text per cut name comes first, then one per alike group: two cuts plus two groups give
    // four. Transmitters are numbered from 1, and a group text shows the first entry's cut name.
    const QStringList texts = listNoteTexts(notes, list);
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts.at(0), "The name of transmitter 1 \"Sixteen chars!!A\" is longer than 15 "
                           "characters; the receiver holds \"Sixteen chars!!\".");
    EXPECT_EQ(texts.at(2), "Transmitters 1, 3 have the same name \"Sixteen chars!!\" on the "
                           "receiver.");
    EXPECT_TRUE(checkListForReceiver(listOf({{"0000000000:0000:0000:00", "Hall"}})).isEmpty());
}

// Entries match by ID compared without regard to letter case. The lower-case spelling of the first
// ID is therefore the same entry, neither added nor removed. A kept ID with another name is a
// rename.
TEST(ListCheck, Changes_MatchEntriesByIdentifierWhateverItsSpelling)
{
    const TransmitterList before = listOf({{"0A0B0C0D0E:0F10:1112:13", "Hall"},
                                           {"0000000000:0000:0000:01", "Kitchen"},
                                           {"0000000000:0000:0000:02", "Garage"}});
    const TransmitterList after = listOf({{"0a0b0c0d0e:0f10:1112:13", "Hall"},
                                          {"0000000000:0000:0000:02", "Car port"},
                                          {"0000000000:0000:0000:03", "Gate"}});
    const ListChanges changes = listChanges(before, after);
    ASSERT_EQ(changes.added.size(), 1);
    EXPECT_EQ(changes.added.first().name, "Gate");
    ASSERT_EQ(changes.removed.size(), 1);
    EXPECT_EQ(changes.removed.first().name, "Kitchen");
    ASSERT_EQ(changes.renamed.size(), 1);
    EXPECT_EQ(changes.renamed.first().oldName, "Garage");
    EXPECT_EQ(changes.renamed.first().newName, "Car port");
    // A clone has equal entries, so it yields no changes.
    EXPECT_TRUE(listChanges(before, before.clone()).isEmpty());
}

// Fixture that opens a QtComPort on the port name the simulator returns and drives it through a
// ReceiverList. The simulator starts with two transmitter records, and each test gets a fresh
// folder for backups.
class ListReplaceTest : public ::testing::Test
{
protected:
    ListReplaceTest()
    {
        m_port.setPortName(m_sim.start());
        m_port.open();
        m_sim.setTransmitterCount(2);
    }

    // Files under the fixture's Backups folder; empty when the folder was never created.
    QStringList backups() const { return QDir(m_dir.path() + "/Backups").entryList(QDir::Files); }

    // Members are built in declaration order, so the simulator exists before the constructor
    // starts it and m_port exists before m_receiver is built from it.
    tksim::DeviceSimulator m_sim{deRX8};
    QtComPort m_port;
    ReceiverList m_receiver{m_port, [] { return deRX8; }};
    QTemporaryDir m_dir;
};

// The two old records are read, saved as a backup and returned in previous before the one new
// record is sent. differences stays empty because the receiver stored what was sent.
TEST_F(ListReplaceTest, WholeRead_BacksUpTheOldListThenWrites)
{
    const QList<QByteArray> old = m_sim.records();
    const ListReplacement done = replaceReceiverList(
        m_receiver, listOf({{"0000000000:0000:0000:07", "Gate"}}), kOrigin, m_dir.path());
    EXPECT_EQ(done.read, ListReadResult::Read);
    EXPECT_EQ(done.sent, ListSendResult::Sent);
    ASSERT_EQ(backups().size(), 1);
    TransmitterList saved;
    readJson(saved, done.backupPath);
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved.at(1).Name, "Transmitter 2");
    EXPECT_EQ(done.previous.count(), 2);
    // Waits at most 3000 ms for the write to reach the simulator before its records are counted.
    ASSERT_TRUE(m_sim.waitForReceived(2 + 2 + 2 + 33 + 2, 3000));
    EXPECT_EQ(m_sim.records().size(), 1);
    EXPECT_TRUE(done.differences.isEmpty());
}

// With a StoresWrongly fault on 's', the send reports NotStored and differences shows the ID the
// receiver actually stored. The backup made before sending is still there.
TEST_F(ListReplaceTest, ReceiverStoringWrongly_NamesTheEntryAndKeepsTheBackup)
{
    m_sim.setFault('s', {tksim::Fault::StoresWrongly, 0});
    const ListReplacement done = replaceReceiverList(
        m_receiver, listOf({{"0000000000:0000:0000:07", "Gate"}}), kOrigin, m_dir.path());
    EXPECT_EQ(done.sent, ListSendResult::NotStored);
    ASSERT_EQ(done.differences.size(), 1);
    EXPECT_EQ(done.differences.at(0).stored->serialNum, "0100000000:0000:0000:07");
    EXPECT_EQ(backups().size(), 1);
}

// When the read gets a wrong reply, nothing is backed up and no send is tried, so sent stays
// empty.
TEST_F(ListReplaceTest, ReadWithoutReply_WritesNothingAndBacksUpNothing)
{
    m_sim.setFault('r', {tksim::Fault::WrongHead});
    const ListReplacement done = replaceReceiverList(
        m_receiver, listOf({{"0000000000:0000:0000:07", "Gate"}}), kOrigin, m_dir.path());
    EXPECT_EQ(done.read, ListReadResult::NoReply);
    EXPECT_FALSE(done.sent.has_value());
    EXPECT_TRUE(backups().isEmpty());
    // The pause lets any further bytes arrive. The simulator has seen only "*r" and still holds
    // both records.
    QThread::msleep(100);
    EXPECT_EQ(m_sim.received(), "*r");
    EXPECT_EQ(m_sim.records().size(), 2);
}

// An ID not in the receiver's form makes replaceReceiverList throw before the port is used, so
// after the pause the simulator has received nothing.
TEST_F(ListReplaceTest, UnwritableList_ThrowsBeforeAnyByte)
{
    EXPECT_THROW(
        replaceReceiverList(m_receiver, listOf({{"not an id", "Gate"}}), kOrigin, m_dir.path()),
        TkError);
    QThread::msleep(100);
    EXPECT_TRUE(m_sim.received().isEmpty());
}
