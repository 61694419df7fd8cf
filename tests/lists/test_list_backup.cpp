#include "app/tk_error.h"
#include "lists/list_backup.h"
#include "lists/list_file.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{
const QDateTime kLocalTime(QDate(2025, 3, 2), QTime(10, 5, 3, 7), Qt::LocalTime);
}

TEST(ListBackup, FileName_IsSafeForAnyIdentification)
{
    struct Case {
        QByteArray identification;
        QString name;
    };
    const Case cases[] = {
        {"RX8 V1.27 atxmega128A1U\r", "RX8_V1.27_atxmega128A1U_2025-03-02_10-05-03.json"},
        {"../../etc/passwd", "etc_passwd_2025-03-02_10-05-03.json"},
        {"K\xfc"
         "che:*?<>|\"\\",
         "K_che_2025-03-02_10-05-03.json"},
        {"", "Receiver_2025-03-02_10-05-03.json"},
        {"\x01\x02 ", "Receiver_2025-03-02_10-05-03.json"},
        {QByteArray(200, 'A'), QString(60, u'A') + "_2025-03-02_10-05-03.json"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listBackupFileName(c.identification, kLocalTime), c.name);
}

TEST(ListBackup, Write_CreatesLoadableFilesWithDistinctNames)
{
    QTemporaryDir dir;
    TSubscriberList list;
    list.append(makeSubscriber("0123456789:ABCD:EF00:FF", "K\xfc"
                                                          "che"));

    const QString first = WriteListBackup(list, "RX8 V1.27", kLocalTime, dir.path());
    const QString second = WriteListBackup(list, "RX8 V1.27", kLocalTime, dir.path());

    EXPECT_EQ(QFileInfo(first).absolutePath(), dir.filePath("Backups"));
    EXPECT_EQ(QFileInfo(first).fileName(), "RX8_V1.27_2025-03-02_10-05-03.json");
    EXPECT_EQ(QFileInfo(second).fileName(), "RX8_V1.27_2025-03-02_10-05-03_2.json");
    for (const QString &path : {first, second}) {
        TSubscriberList loaded;
        ReadJson(loaded, path);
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
    EXPECT_THROW(WriteListBackup({}, "RX8", kLocalTime, dir.path()), TkError);
}
