// The list exchanges on an in-memory port: replies of every shape, and the guards.
#include "app/dialog_service.h"
#include "app/tk_error.h"
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"

#include <QDir>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using ::testing::_; // NOLINT(bugprone-reserved-identifier): the mocking library's wildcard
using ::testing::Return;

namespace
{

// The 10 ID bytes all equal idByte. The name is zero-padded to 16 bytes at offset 10. A 16-byte
// name therefore fills the field with no zero after it.
QByteArray record(int size, char idByte, const QByteArray &name)
{
    QByteArray bytes(size, '\x55'); // filler beyond the name shows what is ignored
    bytes.replace(0, 10, QByteArray(10, idByte));
    bytes.replace(10, 16, name.leftJustified(16, '\0'));
    return bytes;
}

QByteArray listReply(int count, int size, const QByteArray &records)
{
    // The reply is "*r", then one byte of count, one byte of record size, and then the records.
    // Count and size must each fit in one byte.
    return QByteArray("*r") + char(count) + char(size) + records;
}

class MockDialogs : public DialogService
{
public:
    MOCK_METHOD(int, showMessage, (MessageKind, const QString &, int, MessagePlacement),
                (override));
};

class TransferTest : public ::testing::Test
{
protected:
    TransferTest()
    {
        // The port is opened before each test, so the list starts with an open port.
        m_port.setPortName("mem");
        m_port.open();
    }

    // The receiver answers "*r" with `reply`.
    void answerRead(const QByteArray &reply)
    {
        // Every other write gets an empty reply, which to the list is silence.
        m_port.setResponder(
            [reply](const QByteArray &written) { return written == "*r" ? reply : QByteArray(); });
    }

    // A receiver that stores what "*s" brings and sends it back on "*r"; it starts with the
    // list `held` (count, size and records).
    void actAsReceiver(const QByteArray &held)
    {
        // The lambda is copied into the port, so the state lives in shared pointers and persists
        // across calls. incoming is empty while no "*s" is pending. "*s" starts collecting. Later
        // writes are appended. "*r" commits what was collected as the stored list and echoes it
        // back. A written list is therefore read back exactly as sent.
        auto stored = std::make_shared<QByteArray>(held);
        auto incoming = std::make_shared<std::optional<QByteArray>>();
        m_port.setResponder([stored, incoming](const QByteArray &written) {
            if (written == "*s") {
                *incoming = QByteArray();
            } else if (written == "*r") {
                if (*incoming)
                    *stored = **incoming;
                incoming->reset();
                return "*r" + *stored;
            } else if (*incoming) {
                (*incoming)->append(written);
            }
            return QByteArray();
        });
    }

    // The default ID is valid hex, so filled lists can be written. Entries are named T0, T1 and so
    // on.
    void fillList(int count, const QByteArray &id = "0123456789:ABCD:EF00:FF")
    {
        for (int i = 0; i < count; ++i)
            m_list.transmitters.append(makeTransmitter(id, "T" + QByteArray::number(i)));
    }

    QByteArrayList names() const
    {
        QByteArrayList result;
        for (const auto &entry : m_list.transmitters)
            result << entry->Name;
        return result;
    }

    MemoryComPort m_port;
    DeviceKind m_device = deRX8;
    // Members are initialised in declaration order, so m_port and m_device exist before m_list
    // takes them. The lambda reads m_device at each call, which lets a test switch the device kind
    // between calls.
    ReceiverList m_list{m_port, [this] { return m_device; }};
    // These options are passed wherever the reply is prepared beforehand or never comes.
    ListReadOptions m_fast{std::chrono::milliseconds(100), {}};
};

} // namespace

TEST_F(TransferTest, ReplyShapes_GiveTheirEntries)
{
    struct Case {
        const char *what;
        QByteArray reply;
        ListReadResult result;
        QByteArrayList names;
    };
    const QByteArrayList before = {"T0", "T1"}; // a failed read leaves the list alone
    // Only a complete reply gives Read, and Read replaces the list. Every other result keeps T0
    // and T1. A record needs at least 26 bytes, enough for ID and name. Bytes beyond the first 33
    // are ignored, and a record of 25 bytes makes the read Incomplete. A count with too few
    // records is also Incomplete.
    const Case cases[] = {
        {"no entries", listReply(0, 33, {}), ListReadResult::Read, {}},
        {"wrong head", "*x", ListReadResult::NoReply, before},
        {"silence", {}, ListReadResult::NoReply, before},
        {"head only", "*r", ListReadResult::NoReply, before},
        {"three records",
         listReply(3, 33, record(33, 1, "Hall") + record(33, 2, "") + record(33, 3, "Gate")),
         ListReadResult::Read,
         {"Hall", "", "Gate"}},
        {"longer records: first 33 bytes",
         listReply(2, 40, record(40, 1, "Hall") + record(40, 2, "ABCDEFGHIJKLMNOP")),
         ListReadResult::Read,
         {"Hall", "ABCDEFGHIJKLMNOP"}},
        {"records of 26 bytes",
         listReply(1, 26, record(26, 1, "Hall")),
         ListReadResult::Read,
         {"Hall"}},
        {"records too short for a name", listReply(1, 25, record(25, 1, "Hall")),
         ListReadResult::Incomplete, before},
        {"last record cut short",
         listReply(3, 33, record(33, 1, "Hall") + record(33, 2, "Gate") + "0123456789"),
         ListReadResult::Incomplete, before},
        {"count announced, records missing", listReply(2, 33, {}), ListReadResult::Incomplete,
         before},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_list.transmitters.clear();
        fillList(2); // a whole read replaces what was there
        // The written log is cleared each pass, so it must hold exactly the one "*r" of this read.
        m_port.clearWritten();
        answerRead(c.reply);
        EXPECT_EQ(m_list.readList(m_fast), c.result);
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(m_port.written(), "*r");
    }
}

// The read turns ID bytes into text and sets status sOff. lastRead() keeps its own copy, so edits
// to transmitters do not reach it.
TEST_F(TransferTest, Read_DecodesIdentifiersAndKeepsTheLastRead)
{
    answerRead(listReply(
        1, 33, QByteArray::fromHex("0123456789ABCDEF00FF") + "Hall" + QByteArray(19, '\0')));
    ASSERT_EQ(m_list.readList(m_fast), ListReadResult::Read);
    ASSERT_EQ(m_list.transmitters.count(), 1);
    EXPECT_EQ(m_list.transmitters.at(0).SerialNum, "0123456789:ABCD:EF00:FF");
    EXPECT_EQ(m_list.transmitters.at(0).Status, sOff);

    m_list.transmitters.at(0).Name = "edited";
    ASSERT_TRUE(m_list.lastRead().has_value());
    EXPECT_EQ(m_list.lastRead()->at(0).Name, "Hall");

    QTemporaryDir dir;
    ListBackupPlan plan;
    plan.listFolder = dir.path();
    plan.origin = [] { return ListOrigin{"RX8", "1.27", {}, {}, {}}; };
    const auto backups = [&] { return QDir(dir.filePath("Backups")).entryList(QDir::Files); };
    // The receiver holds an empty list: count 0, record size 33 (0x21). The write backs up the
    // last read list and makes one file.
    actAsReceiver(QByteArray("\x00\x21", 2));
    EXPECT_EQ(m_list.writeListWithBackup(plan, m_fast), ListSendResult::Sent);
    EXPECT_EQ(backups().size(), 1);

    // A failed read clears lastRead(), so the next write adds no backup and the file count stays
    // 1.
    answerRead("*x"); // a failed read leaves nothing to back up
    m_list.readList(m_fast);
    EXPECT_FALSE(m_list.lastRead().has_value());
    actAsReceiver(QByteArray("\x00\x21", 2));
    EXPECT_EQ(m_list.writeListWithBackup(plan, m_fast), ListSendResult::Sent);
    EXPECT_EQ(backups().size(), 1);
}

// processEvents runs while the read waits for the count. Closing the port, even if it is reopened,
// ends the read as Interrupted and keeps the list. Each pass ends by clearing the list and
// reopening the port for the next one.
TEST_F(TransferTest, PortClosingWhileWaitingForTheCount_InterruptsTheRead)
{
    answerRead("*r");
    for (bool reopen : {false, true}) {
        fillList(1);
        ListReadOptions options;
        options.processEvents = [&] {
            m_port.close();
            if (reopen)
                m_port.open(); // another device on the same port is no answer either
        };
        EXPECT_EQ(m_list.readList(options), ListReadResult::Interrupted);
        EXPECT_EQ(m_list.transmitters.count(), 1);
        m_list.transmitters.clear();
        m_port.open();
    }
}

TEST_F(TransferTest, ReadWhileCloningOrReading_SendsNothing)
{
    fillList(2);
    // With Cloning set, a read writes nothing, never clears the port and keeps the list.
    m_list.Cloning = true;
    EXPECT_EQ(m_list.readList(m_fast), ListReadResult::Skipped);
    EXPECT_EQ(m_port.written(), "");
    EXPECT_EQ(m_port.clearCount(), 0);
    EXPECT_EQ(m_list.transmitters.count(), 2);
    m_list.Cloning = false;

    // A read started while another waits for its count is skipped, and so is a write.
    answerRead("*r");
    ListReadResult nested{};
    ListSendResult nestedSend{};
    ListReadOptions options = m_fast;
    options.processEvents = [&] {
        nested = m_list.readList(m_fast);
        nestedSend = m_list.writeList();
        // Count 0 and size 33 complete the outer read as an empty Read. The nested calls sent
        // nothing, so "*r" is written once.
        m_port.feed(QByteArray("\x00\x21", 2));
    };
    EXPECT_EQ(m_list.readList(options), ListReadResult::Read);
    EXPECT_EQ(nested, ListReadResult::Skipped);
    EXPECT_EQ(nestedSend, ListSendResult::Busy);
    EXPECT_EQ(m_port.written(), "*r");
}

// Checks that these lists are rejected before anything is sent. A bad ID is named with its 1-based
// position, its name and its text. The limit is 255 entries.
TEST_F(TransferTest, ListsThatCannotBeWritten_SendNothing)
{
    struct Case {
        const char *what;
        std::function<void(TransmitterList &)> fill;
        const char *mentions;
    };
    const Case cases[] = {
        {"identifier not hexadecimal",
         [](TransmitterList &list) {
             list.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Hall"));
             list.append(makeTransmitter("Kitchen 12", "Gate"));
             list.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Door"));
         },
         "Transmitter 2 \"Gate\" has the ID \"Kitchen 12\""},
        {"more than 255 entries",
         [](TransmitterList &list) {
             for (int i = 0; i < 256; ++i)
                 list.append(makeTransmitter("0123456789:ABCD:EF00:FF", "T"));
         },
         "at most 255 transmitters, but the list has 256"},
    };
    MockDialogs dialogs;
    // copyListWithBackup must throw before it asks anything, so the dialog is never shown.
    EXPECT_CALL(dialogs, showMessage).Times(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_list.transmitters.clear();
        c.fill(m_list.transmitters);
        try {
            m_list.writeList();
            ADD_FAILURE() << "sent";
        } catch (const TkError &e) {
            EXPECT_TRUE(e.message().contains(c.mentions)) << e.message().toStdString();
        }
        EXPECT_THROW(m_list.copyListWithBackup(dialogs, {}), TkError);
        // Even when rejected, a clone leaves Cloning false, writes nothing and never clears the
        // port.
        EXPECT_FALSE(m_list.Cloning);
        EXPECT_EQ(m_port.written(), "");
        EXPECT_EQ(m_port.clearCount(), 0);
    }
}

TEST_F(TransferTest, WriteWithoutReceiver_SendsNothing)
{
    fillList(1);
    m_device = deTX8;
    // A non-receiver device gives NoReceiver and a closed port gives PortFailed. Neither writes
    // anything.
    EXPECT_EQ(m_list.writeList(), ListSendResult::NoReceiver);
    m_device = deRX8;
    m_port.close();
    EXPECT_EQ(m_list.writeList(), ListSendResult::PortFailed);
    EXPECT_EQ(m_port.written(), "");
}

TEST_F(TransferTest, Clone_AsksAndWritesOnlyOnOk)
{
    const QString question = "1. Please remove the source receiver.\n\r2. Now connect the "
                             "destination receiver to the PC and close this window with OK "
                             "button.";
    struct Case {
        int answer;
        ListSendResult result;
        QByteArray written; // the destination's list read for its backup, then the write
    };
    // On OK, the destination is read with "*r" for its backup, then "*s" is sent with count 1 and
    // size 33. Cancel, and mbNone (no button chosen), give Cancelled and write nothing.
    const Case cases[] = {
        {mbOK, ListSendResult::Sent, QByteArray("*r*s\x01\x21", 6)},
        {mbCancel, ListSendResult::Cancelled, ""},
        {mbNone, ListSendResult::Cancelled, ""},
    };
    QTemporaryDir dir;
    ListBackupPlan plan;
    plan.listFolder = dir.path();
    plan.origin = [] { return ListOrigin{"RX8", "1.27", {}, {}, {}}; };
    fillList(1);
    for (const Case &c : cases) {
        // The receiver is reset with one record on each pass, so the backup read succeeds.
        actAsReceiver(QByteArray("\x01\x21", 2) + record(33, 1, "Hall"));
        m_port.clearWritten();
        MockDialogs dialogs;
        const auto asksToSwap = [&](const QString &text) { return text.startsWith(question); };
        // While the question is open, Cloning is true, so a read started by the destination's page
        // is skipped.
        EXPECT_CALL(dialogs, showMessage(MessageKind::Information, ::testing::Truly(asksToSwap),
                                         mbOK | mbCancel, _))
            .WillOnce([&](auto...) {
                // The destination receiver connects: its page asks for the list.
                EXPECT_TRUE(m_list.Cloning);
                EXPECT_EQ(m_list.readList(m_fast), ListReadResult::Skipped);
                return c.answer;
            });
        EXPECT_EQ(m_list.copyListWithBackup(dialogs, plan, m_fast), c.result);
        EXPECT_FALSE(m_list.Cloning);
        EXPECT_EQ(m_port.written().left(6), c.written);
        // Cloning is false afterwards and the source list still has its one entry.
        EXPECT_EQ(m_list.transmitters.count(), 1);
    }
}

TEST_F(TransferTest, CloneWithNoDevice_ClearsCloning)
{
    fillList(1);
    MockDialogs dialogs;
    EXPECT_CALL(dialogs, showMessage).WillOnce([&](auto...) {
        // Allowing a write without backup makes the closed port the only cause of failure.
        m_port.close(); // the source is gone, no destination came
        return mbOK;
    });
    ListBackupPlan plan;
    plan.writeWithoutBackup = [](const QString &) { return true; };
    EXPECT_EQ(m_list.copyListWithBackup(dialogs, plan, m_fast), ListSendResult::PortFailed);
    EXPECT_FALSE(m_list.Cloning);
}

// The list read back is compared in the form the records carry: a name cut to 15 bytes and
// an identifier in lower case are what was sent; anything else the receiver holds is named.
TEST_F(TransferTest, ReadBack_ComparesEntriesInTheirWireForm)
{
    // This is the wire form of the two entries added below. Head: count 2, size 33. Entry 0: ID,
    // "Hall" and 19 zeros (4 + 19 + 10 = 33). Entry 1: ten 0x11 bytes, the name cut to 15 letters
    // and 8 zeros.
    const QByteArray held =
        QByteArray("\x02\x21", 2) + QByteArray::fromHex("0123456789ABCDEF00FF") + "Hall" +
        QByteArray(19, '\0') + QByteArray(10, '\x11') + "ABCDEFGHIJKLMNO" + QByteArray(8, '\0');
    struct Case {
        const char *what;
        QByteArray reply; // after "*r"; empty: the receiver stores what it is sent
        ListSendResult result;
        QList<int> differing;
    };
    // "second entry missing" keeps the head plus one record with count 1, so position 1 differs.
    // Byte 12 is entry 0's first name character. Byte 35 (2 + 33) is entry 1's first ID byte.
    const Case cases[] = {
        {"stored as sent", {}, ListSendResult::Sent, {}},
        {"second entry missing",
         held.left(2 + 33).replace(0, 1, "\x01"),
         ListSendResult::NotStored,
         {1}},
        {"an entry more",
         QByteArray(held).replace(0, 1, "\x03") + record(33, 7, "Cellar"),
         ListSendResult::NotStored,
         {2}},
        {"a name altered", QByteArray(held).replace(12, 1, "x"), ListSendResult::NotStored, {0}},
        {"an identifier altered",
         QByteArray(held).replace(2 + 33, 1, "\x12"),
         ListSendResult::NotStored,
         {1}},
        {"no reply", "", ListSendResult::NotVerified, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_list.transmitters.clear();
        m_list.transmitters.append(makeTransmitter("0123456789:abcd:ef00:ff", "Hall"));
        m_list.transmitters.append(
            makeTransmitter("1111111111:1111:1111:11", "ABCDEFGHIJKLMNOPQRST"));
        // A wrong head makes the read-back fail. An empty reply selects the echoing receiver.
        // Anything else is returned after "*r".
        if (c.result == ListSendResult::NotVerified)
            answerRead("*x");
        else if (c.reply.isEmpty())
            actAsReceiver({});
        else
            answerRead("*r" + c.reply);
        m_port.clearWritten();
        EXPECT_EQ(m_list.writeList(m_fast), c.result);
        QList<int> differing;
        for (const StoredDifference &d : m_list.lastDifferences())
            differing << d.position;
        EXPECT_EQ(differing, c.differing);
        // Every case sends the whole list and then reads it back. The in-memory entry keeps its
        // 20-character name whatever the receiver stored.
        EXPECT_TRUE(m_port.written().startsWith("*s\x02\x21"));
        EXPECT_TRUE(m_port.written().endsWith("*r"));
        EXPECT_EQ(m_list.transmitters.at(1).Name, "ABCDEFGHIJKLMNOPQRST");
    }
}
