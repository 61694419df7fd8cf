// The firmware update through the built-in boot-loader client (Flasher=auto): its control
// transfers reach the simulator's boot loader, which behaves as the reference boot loader
// does, over the control socket, and the device starts with the version written into the
// image. A plain update keeps the EEPROM; a failed write, a verification mismatch or a stop
// never leaves a half image that starts; Retry finishes the update once the cause is gone;
// an image too large for the boot loader that arrives starts the old firmware again.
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

    // The device connected at V1.34, the writer chosen by Flasher=setting (none: the key
    // left out), the new image in the firmware folder.
    bool startWith(const char *setting)
    {
        ConfigStore(configPath()).writeString("Flasher", setting ? setting : "auto");
        if (!start())
            return false;
        put(image(), intelHexText({{0, m_application}}));
        return true;
    }

    bool imageWritten() const { return m_player->bootloader().flash().startsWith(m_application); }

    QString updateLog() const
    {
        const QString path = m_update->sequence().report().logFilePath();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

class BuiltinKindTest : public BuiltinUpdateTest, public ::testing::WithParamInterface<DeviceKind>
{
};

TEST_P(BuiltinKindTest, Update_WrittenVerifiedStartedAndIdentifiedWithItsNewVersion)
{
    m_kind = GetParam();
    ASSERT_TRUE(startWith("builtin"));
    updateDevice();
    // Progress continues the step's line, in whole pages of the kind's controller.
    const QStringList lines = log();
    const QRegularExpression written(
        R"(^Writing and verifying the application: (\d+, )*(\d+) of \2 bytes$)");
    ASSERT_EQ(lines.filter(written).size(), 1) << lines.join('\n').toStdString();
    const QString page = QString::number(m_player->bootloader().target().flashPageBytes);
    EXPECT_TRUE(containsInOrder(
        lines, {"Writing ROM.", "Clearing the first flash page: " + page + " of " + page + " bytes",
                lines.filter(written).first(),
                "Writing and verifying the first flash page: " + page + " of " + page + " bytes",
                "Reset....", "Starting the application"}));
    EXPECT_TRUE(imageWritten());
    EXPECT_TRUE(m_player->bootloader().eeprom().startsWith(tksim::UsbDevicePlayer::kSettingsMarker))
        << "a plain update changed the EEPROM";
    EXPECT_EQ(m_player->bootloader().erases(), 0);
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_TRUE(updateLog().contains("Writer: built-in boot-loader client (Flasher=builtin)"));
    EXPECT_TRUE(updateLog().contains("EEPROM: not written, every byte kept"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, BuiltinKindTest, ::testing::Values(deTX8, deRX8, deRepeater8),
                         [](const auto &info) { return devicePrefix(info.param).toStdString(); });

TEST_F(BuiltinUpdateTest, EepromDueWithAuto_WrittenByTheBuiltinClientBeforeTheFirstPage)
{
    const QByteArray eeprom(100, '\x42');
    ASSERT_TRUE(startWith(nullptr));
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", intelHexText({{0, eeprom}}));
    updateDevice();
    EXPECT_TRUE(containsInOrder(
        log(), {"Writing ROM.",
                "Writing and verifying the EEPROM: 128 of "
                "128 bytes",
                "Writing and verifying the first flash page: 256 of 256 bytes", "Reset...."}));
    EXPECT_TRUE(m_player->bootloader().eeprom().startsWith(eeprom));
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_TRUE(updateLog().contains("Writer: built-in boot-loader client (Flasher=auto)"));
    EXPECT_TRUE(updateLog().contains("Plan: first flash page blank;"));
}

// A repeater's image may fit only the larger controller; the boot loader that arrives
// decides. Nothing is written, and the old firmware (its first page untouched) starts again.
TEST_F(BuiltinUpdateTest, ImageTooLargeForTheBootloaderThatArrives_OldFirmwareStartsAgain)
{
    m_kind = deRepeater8;
    m_application = QByteArray(0x10100, '\x3C'); // beyond the atxmega64A3U's 64 KiB
    ASSERT_TRUE(startWith(nullptr));
    closeOnceEnded();
    updateAction()->trigger();
    EXPECT_EQ(m_update->sequence().phase(), FlashingSequence::Phase::Refused)
        << m_outcome.toStdString();
    EXPECT_TRUE(m_outcome.contains("beyond the application section of the atxmega64A3U"))
        << m_outcome.toStdString();
    EXPECT_TRUE(m_outcome.contains("starts its old firmware again"));
    EXPECT_EQ(m_player->bootloader().writes(), 0);
    EXPECT_TRUE(identifiedAs(1, 34)) << "the old firmware did not start again";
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
        EXPECT_FALSE(m_player->applicationValid()) << "a half image would start";
        EXPECT_TRUE(m_outcome.contains("Writing and verifying the application failed"))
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
    EXPECT_TRUE(m_outcome.contains("Writing and verifying the application failed"))
        << m_outcome.toStdString();
    EXPECT_TRUE(m_outcome.contains("errVERIFY"));
    EXPECT_TRUE(m_outcome.contains("stays in its boot loader"));
    EXPECT_FALSE(log().contains("Reset...."));
    EXPECT_FALSE(m_player->bootloader().applicationStarted());
    EXPECT_TRUE(m_player->inBootloader());
    EXPECT_EQ(launched.size(), 0);
    EXPECT_FALSE(m_player->applicationValid());
}

// Abort during the write asks first; a yes stops after the transfer under way, with the
// device safe in its boot loader, and Retry finishes the update.
TEST_F(BuiltinUpdateTest, AbortDuringTheWrite_AskedFirstThenStoppedSafelyAndRetryFinishes)
{
    m_application =
        QByteArray(0xC000, '\x3C') + tksim::UsbDevicePlayer::kVersionMarker + QByteArray("0123");
    ASSERT_TRUE(startWith(nullptr));
    m_player->bootloader().setTimeScale(0.5); // slow enough to press Abort in the middle
    m_dialogs.answer = mbYes;
    QObject::connect(&m_update->sequence().report(), &FlashingReport::progressChanged, m_update,
                     [this](int value) {
                         if (value > 0 && value < FlashingReport::kProgressMax &&
                             m_update->sequence().phase() == FlashingSequence::Phase::Writing &&
                             m_update->AbortButton->isEnabled() && m_dialogs.shown.isEmpty())
                             QTimer::singleShot(0, m_update->AbortButton, &QPushButton::click);
                     });
    bool stopped = false;
    whenEnded([&] {
        stopped = m_update->sequence().stoppedOnRequest();
        EXPECT_FALSE(m_player->applicationValid()) << "a half image would start";
        EXPECT_TRUE(m_player->inBootloader());
        EXPECT_TRUE(m_outcome.contains("Retry")) << m_outcome.toStdString();
        m_player->bootloader().setTimeScale(0);
        closeOnceEnded();
        m_update->RetryButton->click();
    });
    updateAction()->trigger();
    EXPECT_EQ(m_dialogs.shown.size(), 1) << "Abort during the write did not ask first";
    EXPECT_TRUE(m_dialogs.shown.value(0).contains("Stop the update?"));
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(imageWritten());
    EXPECT_TRUE(identifiedAs(1, 35));
}

} // namespace
