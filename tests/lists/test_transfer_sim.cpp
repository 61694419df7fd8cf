// The list exchanges against the simulated receiver on a pseudo-terminal, byte for byte.
#include "app/dialog_service.h"
#include "app/tk_error.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "lists/receiver_list.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace
{

// Each int becomes one raw byte, so IDs can be written as numbers.
QByteArray id(std::initializer_list<int> bytes)
{
    QByteArray result;
    for (int b : bytes)
        result.append(char(b));
    return result;
}

class SimTransferTest : public ::testing::Test
{
protected:
    SimTransferTest()
    {
        // start() gives the name of the port the simulator answers on.
        m_port.setPortName(m_sim.start());
        m_port.open();
    }

    // Everything the receiver got, once `count` bytes arrived (and a moment for strays).
    QByteArray received(int count)
    {
        // Waits up to 3000 ms for count bytes. The extra 100 ms lets any stray bytes arrive so the
        // comparison sees them too.
        EXPECT_TRUE(m_sim.waitForReceived(count, 3000));
        QThread::msleep(100);
        return m_sim.received();
    }

    tksim::DeviceSimulator m_sim{deRX8};
    QtComPort m_port;
    // The device kind is always RX8 here, so every write has a receiver.
    ReceiverList m_list{m_port, [] { return deRX8; }};
};

} // namespace

TEST_F(SimTransferTest, EmptyList_ReadsNoEntries)
{
    m_sim.setRecords({});
    m_list.transmitters.append(makeTransmitter("0000000000:0000:0000:00", "old"));
    EXPECT_EQ(m_list.readList(), ListReadResult::Read);
    EXPECT_TRUE(m_list.transmitters.isEmpty());
    // An empty list on the receiver replaces "old" with nothing, and only "*r" is sent.
    EXPECT_EQ(received(2), "*r");
}

TEST_F(SimTransferTest, WrongHead_KeepsTheList)
{
    m_sim.setRecords(
        {tksim::DeviceSimulator::makeRecord(id({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Hall")});
    // A wrong head on the reply to 'r' gives NoReply, and the list keeps "old".
    m_sim.setFault('r', {tksim::Fault::WrongHead});
    m_list.transmitters.append(makeTransmitter("0000000000:0000:0000:00", "old"));
    EXPECT_EQ(m_list.readList(), ListReadResult::NoReply);
    ASSERT_EQ(m_list.transmitters.count(), 1);
    EXPECT_EQ(m_list.transmitters.at(0).Name, "old");
}

TEST_F(SimTransferTest, ThreeRecords_ReadInOrder)
{
    using tksim::DeviceSimulator;
    m_sim.setRecords({
        DeviceSimulator::makeRecord(id({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0, 0xFF}),
                                    "Hall"),
        DeviceSimulator::makeRecord(id({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "ABCDEFGHIJKLMNOP"),
        DeviceSimulator::makeRecord(
            id({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "K\xfc"
                                                                              "che"),
    });
    // Entries keep the receiver's order. IDs become grouped hex text, and the 0xFC name byte stays
    // raw.
    ASSERT_EQ(m_list.readList(), ListReadResult::Read);
    const std::vector<std::pair<QByteArray, QByteArray>> expected = {
        {"Hall", "0123456789:ABCD:EF00:FF"},
        {"ABCDEFGHIJKLMNOP", "0000000000:0000:0000:00"},
        {"K\xfc"
         "che",
         "FFFFFFFFFF:FFFF:FFFF:FF"},
    };
    ASSERT_EQ(m_list.transmitters.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_list.transmitters.at(i).Name, expected[i].first);
        EXPECT_EQ(m_list.transmitters.at(i).SerialNum, expected[i].second);
    }
}

TEST_F(SimTransferTest, Writes_AreByteExact)
{
    // Every write is read back.
    EXPECT_EQ(m_list.writeList(), ListSendResult::Sent);
    // Even an empty list is sent as count 0, size 33, and then read back with "*r".
    EXPECT_EQ(received(6), QByteArray("*s\x00\x21*r", 6));
    m_sim.clearReceived();

    m_list.transmitters.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Hall"));
    m_list.transmitters.append(makeTransmitter("FFFFFFFFFF:FFFF:FFFF:FF", "ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(m_list.writeList(), ListSendResult::Sent);
    // Each record is 33 bytes: 10 ID, 16 name, 7 zeros. "Hall" takes 4 + 12 + 7 bytes. The
    // 17-letter name is cut to 15 + 1 + 7. That makes 4 + 66 + 2 = 72 bytes in all.
    const QByteArray expected = QByteArray("*s\x02\x21", 4) +
                                QByteArray::fromHex("0123456789ABCDEF00FF") + "Hall" +
                                QByteArray(12 + 7, '\0') + QByteArray(10, '\xFF') +
                                "ABCDEFGHIJKLMNO" + QByteArray(1 + 7, '\0') + "*r";
    EXPECT_EQ(received(expected.size()), expected);
    EXPECT_EQ(m_sim.records().size(), 2);
    // The receiver holds the cut name, the list in memory keeps it whole.
    EXPECT_EQ(m_list.transmitters.at(1).Name, "ABCDEFGHIJKLMNOPQ");
    ASSERT_TRUE(m_list.lastRead());
    EXPECT_EQ(m_list.lastRead()->at(1).Name, "ABCDEFGHIJKLMNO");
}

TEST_F(SimTransferTest, ReceiverStoringWrongly_IsCaughtByTheReadBack)
{
    m_list.transmitters.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Hall"));
    m_list.transmitters.append(makeTransmitter("FFFFFFFFFF:FFFF:FFFF:FF", "Gate"));
    m_sim.setFault('s', {tksim::Fault::StoresWrongly, 33 + 10}); // the second name's "G"
    // The read-back differs only at entry 1. describeStoredDifferences counts entries from 1.
    EXPECT_EQ(m_list.writeList(), ListSendResult::NotStored);
    const QList<StoredDifference> &differences = m_list.lastDifferences();
    ASSERT_EQ(differences.size(), 1);
    EXPECT_EQ(differences.at(0).position, 1);
    EXPECT_EQ(differences.at(0).sent->name, "Gate");
    EXPECT_EQ(differences.at(0).stored->name, "Fate");
    EXPECT_TRUE(describeStoredDifferences(differences).contains("Transmitter 2: sent \"Gate\""));
    EXPECT_EQ(m_list.transmitters.at(1).Name, "Gate"); // the read-back replaces nothing
    EXPECT_EQ(m_list.lastRead()->at(1).Name, "Fate");  // a later write backs this up
}

TEST_F(SimTransferTest, ReadBackWithoutReply_IsNotVerified)
{
    m_list.transmitters.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Hall"));
    m_sim.setFault('r', {tksim::Fault::WrongHead});
    // The receiver stored the single entry, but its read-back reply had a wrong head, so the write
    // is NotVerified.
    EXPECT_EQ(m_list.writeList(), ListSendResult::NotVerified);
    EXPECT_EQ(m_sim.records().size(), 1);
}

TEST_F(SimTransferTest, NonHexIdentifier_SendsNothing)
{
    m_list.transmitters.append(makeTransmitter("0123456789:ABCD:EF00:FF", "Hall"));
    m_list.transmitters.append(makeTransmitter("0123456789:ABCD:EF00:XX", "Gate"));
    EXPECT_THROW(m_list.writeList(), TkError);
    // The bad ID is found before sending: no byte arrives within 300 ms.
    EXPECT_FALSE(m_sim.waitForReceived(1, 300));
}

TEST_F(SimTransferTest, ReadWhileCloning_SendsNothing)
{
    m_list.Cloning = true;
    EXPECT_EQ(m_list.readList(), ListReadResult::Skipped);
    EXPECT_FALSE(m_sim.waitForReceived(1, 300));
}

TEST_F(SimTransferTest, FullList_RoundTrips)
{
    // 255 is the most a list may hold. Reading it and writing it back must leave the records
    // unchanged: 4 + 255 × 33 + 2 = 8421 bytes.
    m_sim.setTransmitterCount(255);
    ASSERT_EQ(m_list.readList(), ListReadResult::Read);
    ASSERT_EQ(m_list.transmitters.count(), 255);
    const QList<QByteArray> before = m_sim.records();
    m_sim.clearReceived();
    EXPECT_EQ(m_list.writeList(), ListSendResult::Sent);
    ASSERT_TRUE(m_sim.waitForReceived(4 + 255 * 33 + 2, 5000));
    QThread::msleep(100);
    EXPECT_EQ(m_sim.records(), before);
}

namespace
{

// Answers the clone's question as the user does: by swapping the receivers first.
class SwappingDialogs : public DialogService
{
public:
    // Records the question and runs swap before answering OK, as a user would swap receivers while
    // the question is open.
    int showMessage(MessageKind, const QString &text, int, MessagePlacement) override
    {
        shown << text;
        swap();
        return mbOK;
    }
    QStringList shown;
    std::function<void()> swap;
};

QStringList names(const TransmitterList &list)
{
    QStringList result;
    for (const auto &entry : list)
        result << QString::fromLatin1(entry->Name);
    return result;
}

// A clone from the receiver of the fixture (the source) onto a second one.
class SimCloneTest : public SimTransferTest
{
protected:
    // The source holds Hall and Gate, the destination holds Cellar. origin reports
    // m_identification, which swap switches to the destination's name. Backups made after the swap
    // therefore carry the destination's name.
    SimCloneTest()
    {
        m_sim.setRecords(
            {tksim::DeviceSimulator::makeRecord(id({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), "Hall"),
             tksim::DeviceSimulator::makeRecord(id({2, 2, 2, 2, 2, 2, 2, 2, 2, 2}), "Gate")});
        m_destination.setRecords(
            {tksim::DeviceSimulator::makeRecord(id({3, 3, 3, 3, 3, 3, 3, 3, 3, 3}), "Cellar")});
        m_plan.listFolder = m_dir.path();
        m_plan.origin = [this] { return ListOrigin{m_identification, "1.27", {}, {}, {}}; };
        // Swap closes the source's port, starts the destination and opens its port, as a real swap
        // would change the device on the line.
        m_dialogs.swap = [this] {
            m_port.close();
            m_port.setPortName(m_destination.start());
            m_port.open();
            m_identification = "Tarvesk Mobil RX8 Garage";
        };
    }

    QStringList backupFiles() const
    {
        // Only .json files, sorted by name, are counted as backups.
        return QDir(m_dir.filePath("Backups")).entryList({"*.json"}, QDir::Files, QDir::Name);
    }
    QByteArray backup(const QString &name) const
    {
        QFile file(QDir(m_dir.filePath("Backups")).filePath(name));
        // A file that cannot be opened reads as empty, so the content checks fail instead of
        // throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    tksim::DeviceSimulator m_destination{deRX8};
    QTemporaryDir m_dir;
    QByteArray m_identification = "Tarvesk Mobil RX8 House";
    ListBackupPlan m_plan;
    SwappingDialogs m_dialogs;
};

} // namespace

// The destination's own list is read once more and backed up under its name before the
// clone overwrites it; afterwards the destination's list is the one a later write backs up.
TEST_F(SimCloneTest, Clone_BacksUpTheDestinationThenWritesAndRemembersIt)
{
    ASSERT_EQ(m_list.readList(), ListReadResult::Read);
    // The clone sends the edited in-memory list, not what the source holds.
    m_list.transmitters.at(1).Name = "Porch";

    EXPECT_EQ(m_list.copyListWithBackup(m_dialogs, m_plan), ListSendResult::Sent);

    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_TRUE(m_dialogs.shown.at(0).contains("read once more"));
    // The destination gets "*r" (its backup read), then "*s" with 2 records: 2 + 4 + 66 bytes.
    ASSERT_TRUE(m_destination.waitForReceived(2 + 4 + 2 * 33, 3000));
    EXPECT_TRUE(m_destination.received().startsWith("*r*s"));
    QThread::msleep(100);
    ASSERT_EQ(m_destination.records().size(), 2);
    EXPECT_EQ(m_destination.records().at(1).mid(10, 6), QByteArray("Porch\0", 6));
    QStringList files = backupFiles();
    ASSERT_EQ(files.size(), 1);
    // The file name starts with the destination's identification, with spaces turned into
    // underscores. The file holds the destination's old entry.
    EXPECT_TRUE(files.at(0).startsWith("Tarvesk_Mobil_RX8_Garage_")) << files.at(0).toStdString();
    EXPECT_TRUE(backup(files.at(0)).contains("\"Cellar\""));
    EXPECT_FALSE(m_list.Cloning);
    ASSERT_TRUE(m_list.lastRead());
    EXPECT_EQ(names(*m_list.lastRead()), (QStringList{"Hall", "Porch"}));

    // The next write backs up what the destination holds now, not the source's list.
    m_list.transmitters.removeAt(0);
    // Moves the plan's clock on by one second before the second backup, which must add a second
    // file.
    m_plan.now = [] { return QDateTime::currentDateTime().addSecs(1); };
    EXPECT_EQ(m_list.writeListWithBackup(m_plan), ListSendResult::Sent);
    files = backupFiles();
    ASSERT_EQ(files.size(), 2);
    const QByteArray second = backup(files.at(1));
    EXPECT_TRUE(second.contains("\"Porch\"")) << second.toStdString();
    // The second backup holds what the clone wrote (Hall, Porch), not the source's Gate.
    EXPECT_FALSE(second.contains("\"Gate\""));
}

// A destination whose list cannot be read has no backup: the write waits for the word of
// the user (or of the command line), who hears why.
TEST_F(SimCloneTest, UnreadableDestination_WritesOnlyWithoutBackupWhenAllowed)
{
    // On each pass the port returns to the source, and the destination is stopped so the swap
    // starts it again. The destination is set to answer reads with a wrong head.
    // writeWithoutBackup records its reason and returns the pass's answer.
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        m_port.close();
        m_port.setPortName(m_sim.portPath());
        m_port.open();
        m_destination.stop();
        m_destination.clearReceived();
        m_destination.setFault('r', {tksim::Fault::WrongHead});
        ASSERT_EQ(m_list.readList(), ListReadResult::Read);
        QStringList reasons;
        m_plan.writeWithoutBackup = [&](const QString &reason) {
            reasons << reason;
            return allowed;
        };

        const ListSendResult result = m_list.copyListWithBackup(m_dialogs, m_plan);

        // A list that cannot be read cannot be read back either.
        EXPECT_EQ(result, allowed ? ListSendResult::NotVerified : ListSendResult::Cancelled);
        EXPECT_EQ(reasons, QStringList{"The list of the connected receiver could not be read."});
        if (allowed)
            EXPECT_TRUE(m_destination.waitForReceived(2 + 4 + 2 * 33, 3000));
        else
            EXPECT_FALSE(m_destination.waitForReceived(3, 300));
        EXPECT_TRUE(backupFiles().isEmpty());
    }
}
