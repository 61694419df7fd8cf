/*
 * Checks how receiver list backups are named, written and read back, and how two receivers are
 * matched by what a backup records. listBackupFileName builds a name from a ListOrigin's
 * identification and USB serial plus a local time. writeListBackup stores a list with its origin
 * in a Backups subfolder and returns the path. listFileOrigin and listBackups read the recorded
 * Receiver member and summary back, and sameReceiver compares two origins. Every test uses one
 * fixed local time, so the expected names carry a fixed timestamp.
 */
#include "app/tk_error.h"
#include "lists/list_backup.h"
#include "lists/list_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
// Names stop at whole seconds (10-05-03), so the 7 ms never shows in an expected name.
const QDateTime kLocalTime(QDate(2025, 3, 2), QTime(10, 5, 3, 7), Qt::LocalTime);
}

// Each case pins one sanitising rule. Spaces become underscores and a trailing carriage return is
// dropped. Leading "../" parts vanish and the remaining slash becomes an underscore. A run of
// characters outside the plain set collapses into one underscore, or disappears at the end. An
// identification with nothing usable falls back to "Receiver". 200 bytes are cut to 60. A
// non-empty USB serial is cleaned the same way and placed after the identification.
TEST(ListBackup, FileName_IsSafeForAnyIdentificationAndSerial)
{
    struct Case {
        QByteArray identification;
        QString usbSerial;
        QString name;
    };
    const Case cases[] = {
        {"RX8 V1.27 atxmega128A1U\r", "", "RX8_V1.27_atxmega128A1U_2025-03-02_10-05-03.json"},
        {"../../etc/passwd", "", "etc_passwd_2025-03-02_10-05-03.json"},
        {"K\xfc"
         "che:*?<>|\"\\",
         "", "K_che_2025-03-02_10-05-03.json"},
        {"", "", "Receiver_2025-03-02_10-05-03.json"},
        {"\x01\x02 ", "", "Receiver_2025-03-02_10-05-03.json"},
        {QByteArray(200, 'A'), "", QString(60, u'A') + "_2025-03-02_10-05-03.json"},
        {"RX8", "A1B2C3", "RX8_A1B2C3_2025-03-02_10-05-03.json"},
        {"RX8", "../x y", "RX8_x_y_2025-03-02_10-05-03.json"},
    };
    // The firmware "1.27" never appears in the expected names, so a name depends only on
    // identification, USB serial and time.
    for (const Case &c : cases)
        EXPECT_EQ(listBackupFileName({c.identification, "1.27", {}, c.usbSerial, {}}, kLocalTime),
                  c.name);
}

// Three receivers of one kind and firmware are told apart by what their backups record.
TEST(ListBackup, Backups_RecordWhatTellsReceiversApartAndListNewestFirst)
{
    QTemporaryDir dir;
    TransmitterList list;
    for (const char *name : {"Hall",
                             "K\xfc"
                             "che",
                             "Gate", "Cellar"})
        list.append(makeTransmitter("0123456789:ABCD:EF00:FF", name));
    const ListOrigin origin{"RX8 V1.27", "1.27", "ttyACM0", "A1B2C3", "1-1.2"};
    // The older backup holds four entries. The newer one is empty, comes from another port and
    // serial, and is a minute later, so it must be listed first.
    const QString older = writeListBackup(list, origin, kLocalTime, dir.path());
    const QString newer = writeListBackup({}, {"RX8 V1.27", "1.27", "ttyACM1", "D4E5F6", "1-1.3"},
                                          kLocalTime.addSecs(60), dir.path());

    QFile file(older);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // After "Transmitters", where loaders expect nothing they need.
    EXPECT_TRUE(bytes.contains("}],\"Receiver\":{\"Identification\":\"RX8 V1.27\",\"Firmware\":"
                               "\"1.27\",\"SerialPort\":\"ttyACM0\",\"UsbSerial\":\"A1B2C3\","
                               "\"UsbPort\":\"1-1.2\",\"Program\":"))
        << bytes.toStdString();
    // Count records all four entries while FirstNames stops after three.
    EXPECT_TRUE(bytes.contains(",\"Count\":4,"));
    EXPECT_TRUE(bytes.contains("\"FirstNames\":[\"Hall\",\"K\xfc"
                               "che\",\"Gate\"]"));
    TransmitterList loaded; // the window's loader ignores the member
    readJson(loaded, older);
    EXPECT_EQ(loaded.count(), 4);
    // listFileOrigin reads the Receiver member back. A plain list file from listFileBytes has no
    // such member, so it gives no origin.
    const std::optional<ListOrigin> read = listFileOrigin(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->usbSerial, "A1B2C3");
    EXPECT_EQ(read->usbPort, "1-1.2");
    EXPECT_EQ(read->serialPort, "ttyACM0");
    EXPECT_FALSE(listFileOrigin(listFileBytes(list, "x", kLocalTime)));

    // listBackups orders by time, newest first, and fills count, firstNames and program from the
    // members checked above.
    const QList<ListBackupInfo> backups = listBackups(dir.path());
    ASSERT_EQ(backups.size(), 2);
    EXPECT_EQ(backups.at(0).path, newer);
    EXPECT_EQ(backups.at(1).count, 4);
    EXPECT_EQ(backups.at(1).firstNames, (QStringList{"Hall", "K\u00fcche", "Gate"}));
    EXPECT_FALSE(backups.at(1).program.isEmpty());
}

// An equal non-empty USB serial decides Yes even across ports, and different serials decide No.
// Without a serial on one side, a different identification or USB port gives No. The same
// identification and USB port only give Unknown, as does an origin with no port fields at all.
TEST(ListBackup, SameReceiver_BySerialElseByIdentificationAndPort)
{
    const ListOrigin a{"RX8", "1.27", "ttyACM0", "A1", "1-1"};
    struct Case {
        ListOrigin b;
        SameReceiver same;
    };
    const Case cases[] = {
        {{"RX8", "1.27", "ttyACM3", "A1", "1-2"}, SameReceiver::Yes},
        {{"RX8", "1.27", "ttyACM0", "B2", "1-1"}, SameReceiver::No},
        {{"RX8 other", "1.27", "ttyACM0", "", "1-1"}, SameReceiver::No},
        {{"RX8", "1.27", "ttyACM0", "", "1-2"}, SameReceiver::No},
        {{"RX8", "1.27", "ttyACM0", "", "1-1"}, SameReceiver::Unknown},
        {{"RX8", "1.27", "", "", ""}, SameReceiver::Unknown},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sameReceiver(a, c.b), c.same) << c.b.identification.toStdString();
}

TEST(ListBackup, Write_CreatesLoadableFilesWithDistinctNames)
{
    QTemporaryDir dir;
    TransmitterList list;
    list.append(makeTransmitter("0123456789:ABCD:EF00:FF", "K\xfc"
                                                           "che"));

    const QString first =
        writeListBackup(list, {"RX8 V1.27", "1.27", {}, {}, {}}, kLocalTime, dir.path());
    const QString second =
        writeListBackup(list, {"RX8 V1.27", "1.27", {}, {}, {}}, kLocalTime, dir.path());

    // The Backups subfolder does not exist in the fresh temporary folder, so writeListBackup
    // creates it.
    EXPECT_EQ(QFileInfo(first).absolutePath(), dir.filePath("Backups"));
    EXPECT_EQ(QFileInfo(first).fileName(), "RX8_V1.27_2025-03-02_10-05-03.json");
    // The second write, with the same origin and time, gets "_2" before the extension instead of
    // replacing the first file.
    EXPECT_EQ(QFileInfo(second).fileName(), "RX8_V1.27_2025-03-02_10-05-03_2.json");
    for (const QString &path : {first, second}) {
        TransmitterList loaded;
        readJson(loaded, path);
        ASSERT_EQ(loaded.count(), 1);
        EXPECT_EQ(loaded.at(0).Name, "K\xfc"
                                     "che");
        EXPECT_EQ(loaded.at(0).SerialNum, "0123456789:ABCD:EF00:FF");
    }
}

TEST(ListBackup, UnwritableFolder_Throws)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("Backups")); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file named Backups stops the folder from being created, and writeListBackup throws
    // TkError.
    EXPECT_THROW(writeListBackup({}, {"RX8", {}, {}, {}, {}}, kLocalTime, dir.path()), TkError);
}
