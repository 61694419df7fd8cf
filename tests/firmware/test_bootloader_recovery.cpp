// What finishing an update for a device found in its boot loader rests on: which kinds a
// boot loader fits and which image each gets, whether the flasher can write the EEPROM,
// whether the boot loader will be reachable, and where the update log goes.
#include "firmware/bootloader_access.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/update_log.h"

#include "firmware_fixture.h"

#include <QDir>
#include <QFileInfo>

namespace
{

class RecoveryOptionsTest : public FirmwareFolderTest
{
protected:
    FirmwareCatalogue m_catalogue{m_config, m_folder};
};

TEST_F(RecoveryOptionsTest, EachKindOfTheControllerGetsItsNewestImage)
{
    put("TX8_V01.35.hex");
    put("TX8_V02.05.hex"); // newer as one version, whatever its minor says
    put("TX8_V01.40.hex");
    put("RP8_V0A.99.hex"); // no version: never chosen
    put("RX8_V01.50.hex");
    ASSERT_TRUE(QDir().mkpath(m_folder + "RP8_V09.99.hex")); // a folder is no image

    EXPECT_EQ(recoveryOptions(m_catalogue, atxmega64A3U),
              (QList<RecoveryOption>{{deTX8, m_folder + "TX8_V02.05.hex"}, {deRepeater8, {}}}));
    EXPECT_EQ(recoveryOptions(m_catalogue, atxmega128A3U),
              (QList<RecoveryOption>{{deRX8, m_folder + "RX8_V01.50.hex"}, {deRepeater8, {}}}));
    EXPECT_TRUE(recoveryOptions(m_catalogue, nocontroller).isEmpty());
}

TEST(RecoveryPreselection, LastConnectedKindElseTheFirstWithAnImage)
{
    const QList<RecoveryOption> options{{deTX8, {}}, {deRepeater8, "/fw/RP8_V01.35.hex"}};
    EXPECT_EQ(preselectedOption(options, deTX8), 0) << "the device that left for it";
    EXPECT_EQ(preselectedOption(options, deRX8), 1) << "another controller's kind";
    EXPECT_EQ(preselectedOption(options, deNone), 1);
    EXPECT_EQ(preselectedOption({{deTX8, {}}, {deRepeater8, {}}}, deNone), 0);
}

TEST(BootloaderPid, GivesTheController)
{
    EXPECT_EQ(bootloaderController(0x2FE5), atxmega64A3U);
    EXPECT_EQ(bootloaderController(0x2FE6), atxmega128A3U);
    EXPECT_EQ(bootloaderController(0x2FE7), nocontroller);
}

TEST_F(RecoveryOptionsTest, BootloaderReachable_WithTheRulesInAFolderUdevReadsOrAsRoot)
{
    const QString rules = m_root.path() + "/rules.d";
    ASSERT_TRUE(QDir().mkpath(rules));
    EXPECT_FALSE(BootloaderAccess::reachable(false, {rules, m_root.path() + "/missing"}));
    EXPECT_TRUE(BootloaderAccess::reachable(true, {rules}));
    QFile file(rules + "/60-tkmobil.rules");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(BootloaderAccess::reachable(false, {m_root.path() + "/missing", rules}));
    EXPECT_TRUE(BootloaderAccess::notReachableMessage().contains("sudo udevadm control --reload"));
}

TEST_F(RecoveryOptionsTest, UpdateLog_OneFilePerUpdateRewrittenWhole)
{
    EXPECT_EQ(UpdateLog::fileName(QDateTime(QDate(2026, 12, 13), QTime(14, 5, 9)), "RP8"),
              "Update_2026-12-13_14-05-09_RP8.log");
    UpdateLog log;
    log.begin(m_root.path() + "/Logs", "TX8", {"Tarvesk Mobil firmware update"});
    ASSERT_TRUE(log.write("first"));
    ASSERT_TRUE(log.write("Writing ROM.\nsecond"));
    QFile file(log.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Tarvesk Mobil firmware update\n\nWriting ROM.\nsecond\n");
}

// The folder keeps the newest logs and no more; each is the user's own.
TEST_F(RecoveryOptionsTest, UpdateLogs_TheLast200RunsKeptPrivately)
{
    const QString folder = m_root.path() + "/Logs";
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0, 0));
    for (int run = 0; run < UpdateLog::kKeptRuns + 5; ++run) {
        UpdateLog log;
        log.begin(folder, "TX8", {"Tarvesk Mobil firmware update"}, start.addSecs(run));
        ASSERT_TRUE(log.write("Writing ROM."));
    }
    const QStringList kept = QDir(folder).entryList({"Update_*.log"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), UpdateLog::kKeptRuns);
    EXPECT_EQ(kept.first(), UpdateLog::fileName(start.addSecs(5), "TX8")) << "the oldest went";
    EXPECT_EQ(kept.last(), UpdateLog::fileName(start.addSecs(UpdateLog::kKeptRuns + 4), "TX8"));
    const QFileInfo log(folder + '/' + kept.last());
    EXPECT_EQ(log.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(QFileInfo(folder).permissions() &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(RecoveryOptionsTest, LastUpdatedDevice_FromTheNewestLogWithItsVersionWhenItHadOne)
{
    const QString folder = m_root.path() + "/Logs";
    EXPECT_FALSE(lastUpdatedDevice(folder)) << "no log yet";
    const auto write = [&](const QString &prefix, const QString &device, const QTime &at) {
        UpdateLog log;
        log.begin(folder, prefix, {"Tarvesk Mobil firmware update", "Device: " + device},
                  QDateTime(QDate(2026, 12, 13), at));
        ASSERT_TRUE(log.write("Writing ROM."));
    };
    write("RP8", "RP8 V1.34", QTime(14, 5, 9));
    write("TX8", "TX8 found in its boot loader", QTime(9, 0, 0)); // older
    auto last = lastUpdatedDevice(folder);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->deviceKind, deRepeater8);
    EXPECT_EQ(last->versionMajor, 1);
    EXPECT_EQ(last->versionMinor, 34);
    write("TX8", "TX8 found in its boot loader", QTime(15, 0, 0));
    last = lastUpdatedDevice(folder);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->deviceKind, deTX8);
    EXPECT_EQ(last->versionMajor, 0) << "a recovery's log knows no version";
}

} // namespace
