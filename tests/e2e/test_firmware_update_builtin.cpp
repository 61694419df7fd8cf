// The firmware update through the built-in boot-loader client: its control transfers reach
// the simulator's boot loader over the control socket, and the device starts with the
// version written into the image. A failed write or a verification mismatch never starts
// the device; Retry finishes the update once the cause is gone.
#include "hex_writer.h"
#include "simulated_bootloader.h"
#include "test_firmware_update_fixture.h"

#include <QRegularExpression>
#include <QSignalSpy>

namespace
{

class BuiltinUpdateTest : public FirmwareUpdateTest
{
protected:
    // 4 KiB of application that reports V1.35 ("0123") once it runs.
    QByteArray m_application =
        QByteArray(0x1000, '\xA5') + tksim::UsbDevicePlayer::kVersionMarker + QByteArray("0123");

    // The device connected at V1.34, the writer chosen by Flasher=setting (none: auto), the
    // new image in the firmware folder.
    bool startWith(const char *setting)
    {
        if (setting)
            ConfigStore(configPath()).writeString("Flasher", setting);
        if (!start())
            return false;
        put(image(), intelHexText({{0, m_application}}));
        return true;
    }

    bool imageWritten() const { return m_player->bootloader().flash().startsWith(m_application); }

    QString updateLog() const
    {
        const QString path = m_update->sequence().logFilePath();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

class BuiltinKindTest : public BuiltinUpdateTest, public ::testing::WithParamInterface<TDeviceEnum>
{
};

TEST_P(BuiltinKindTest, Update_WrittenVerifiedStartedAndIdentifiedWithItsNewVersion)
{
    m_kind = GetParam();
    ASSERT_TRUE(startWith("builtin"));
    updateDevice();
    // Progress continues the step's line, in whole pages of the kind's controller.
    const QStringList lines = log();
    const QRegularExpression written(R"(^Writing the application: (\d+, )*(\d+) of \2 bytes$)");
    const QRegularExpression verified(R"(^Verifying the application: (\d+, )*(\d+) of \2 bytes$)");
    ASSERT_EQ(lines.filter(written).size(), 1) << lines.join('\n').toStdString();
    ASSERT_EQ(lines.filter(verified).size(), 1);
    EXPECT_TRUE(containsInOrder(
        lines, {"Writing ROM.", "Erasing the application section", lines.filter(written).first(),
                lines.filter(verified).first(), "Reset....", "Starting the application"}));
    EXPECT_TRUE(imageWritten());
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_TRUE(updateLog().contains("Writer: built-in boot-loader client (Flasher=builtin)"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BuiltinKindTest, ::testing::Values(deTX8, deRX8, deRepeater8),
                         [](const auto &info) { return devicePrefix(info.param).toStdString(); });

TEST_F(BuiltinUpdateTest, EepromDueWithDfuProgrammer06AndAuto_WrittenByTheBuiltinClient)
{
    qputenv("TKMOBIL_FLASHER_VERSION", "0.6.1");
    const QByteArray eeprom(100, '\x42');
    ASSERT_TRUE(startWith(nullptr));
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", intelHexText({{0, eeprom}}));
    updateDevice();
    EXPECT_TRUE(containsInOrder(log(), {"Writing EEPROM.", "Writing the EEPROM: 128 of 128 bytes",
                                        "Verifying the EEPROM: 128 of 128 bytes", "Reset...."}));
    EXPECT_TRUE(m_player->bootloader().eeprom().startsWith(eeprom));
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_TRUE(updateLog().contains("Flasher=auto; found dfu-programmer 0.6.1"));
}

TEST_F(BuiltinUpdateTest, StallMidWrite_DeviceStaysInItsBootloaderAndRetryFinishesTheUpdate)
{
    ASSERT_TRUE(startWith("builtin"));
    m_player->bootloader().faults().stallWriteAt = 0x800;
    bool stranded = false;
    whenEnded([&] {
        stranded = m_update->sequence().phase() == FlashingSequence::Phase::Stranded;
        EXPECT_TRUE(m_update->RetryButton->isVisible());
        EXPECT_TRUE(m_player->inBootloader());
        EXPECT_FALSE(m_player->applicationValid()) << "erased and written only in part";
        EXPECT_TRUE(m_outcome.contains("Writing the application failed"))
            << m_outcome.toStdString();
        EXPECT_TRUE(m_outcome.contains("stall"));
        EXPECT_FALSE(log().contains("Reset...."));
        m_player->bootloader().faults().stallWriteAt.reset();
        closeOnceEnded();
        m_update->RetryButton->click();
    });
    updateAction()->trigger();
    EXPECT_TRUE(stranded);
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(imageWritten());
    EXPECT_TRUE(identifiedAs(1, 35));
}

TEST_F(BuiltinUpdateTest, VerificationMismatch_NotStartedAndTheOutcomeSaysWhy)
{
    ASSERT_TRUE(startWith("builtin"));
    m_player->bootloader().faults().corruptAt = 0x345;
    QSignalSpy launched(m_player, &tksim::UsbDevicePlayer::applicationLaunched);
    closeOnceEnded();
    updateAction()->trigger();
    EXPECT_EQ(m_update->sequence().phase(), FlashingSequence::Phase::Stranded);
    EXPECT_TRUE(m_outcome.contains("Verifying the application failed")) << m_outcome.toStdString();
    EXPECT_TRUE(m_outcome.contains("errVERIFY"));
    EXPECT_TRUE(m_outcome.contains("stays in its boot loader"));
    EXPECT_FALSE(log().contains("Reset...."));
    EXPECT_FALSE(m_player->bootloader().applicationStarted());
    EXPECT_TRUE(m_player->inBootloader());
    EXPECT_EQ(launched.size(), 0);
}

} // namespace
