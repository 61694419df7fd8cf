// A device found in its boot loader, and the way back: unplugged while its firmware is
// written, it stays in its boot loader; plugged in again, the main window offers to finish
// the update, writes the newest image for the kind chosen (the last connected one,
// preselected) without "*U", starts it, and the device is identified with its new version.
#include "test_firmware_update_fixture.h"
#include "ui/bootloader_panel.h"

#include <QComboBox>

namespace
{

class RecoveryTest : public FirmwareUpdateTest
{
protected:
    QMetaObject::Connection m_unplugging;

    BootloaderPanel *panel() const { return m_main->findChild<BootloaderPanel *>(); }
    bool offered() const
    {
        return QTest::qWaitFor([this] { return panel()->isVisible(); }, kConnectedWithinMs);
    }
};

TEST_F(RecoveryTest, UnplugDuringWrite_RecoveredAfterReplugAndIdentifiedWithTheNewVersion)
{
    qputenv("TKMOBIL_FLASHER_WRITE_MS", "3000");
    ASSERT_TRUE(start());
    m_main->show();
    // Once, 300 ms into the write.
    m_unplugging = QObject::connect(
        &m_update->sequence().report(), &FlashingReport::monitorTextChanged, &m_playerOwner,
        [this](const QString &text) {
            if (!text.contains("Programming"))
                return;
            QObject::disconnect(m_unplugging);
            QTimer::singleShot(300, &m_playerOwner, [this] { m_player->unplug(); });
        });
    updateDevice();
    EXPECT_TRUE(m_outcome.contains("plug it in again")) << m_outcome.toStdString();
    EXPECT_TRUE(m_outcome.contains("stays in its boot loader"));
    EXPECT_FALSE(log().contains("Reset...."));
    EXPECT_FALSE(m_player->applicationValid());

    m_player->plugIn();
    ASSERT_TRUE(offered());
    EXPECT_EQ(panel()->BootloaderKindBox->count(), 2) << "a transmitter's or a repeater's";
    EXPECT_EQ(panel()->chosen().kind, deTX8) << "the last connected kind";
    EXPECT_EQ(panel()->chosen().image, m_folder + "TX8_V01.35.hex");

    closeOnceEnded();
    panel()->BootloaderFinishButton->click();
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(
        containsInOrder(log(), {"Writing ROM.", applicationWrite(), "Reset....", launch()}));
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(RecoveryTest, ArrivesInItsBootloader_OfferedWithTheNewestImageOfAKindThatHasOne)
{
    m_kind = deRepeater8;
    createWindows();
    put("RP8_V01.36.hex", validHex());
    m_main->show();
    m_player =
        tksim::UsbDevicePlayer::play(*m_device, m_dir.path() + "/bus", 50, &m_playerOwner, true);
    ASSERT_TRUE(offered());
    EXPECT_EQ(m_main->connection().deviceKind, deBootloader);
    EXPECT_EQ(panel()->BootloaderKindBox->currentIndex(), 1)
        << "nothing was connected before: the first kind the folder has an image for";
    EXPECT_EQ(panel()->chosen().image, m_folder + "RP8_V01.36.hex");
    panel()->BootloaderKindBox->setCurrentIndex(0);
    EXPECT_FALSE(panel()->BootloaderFinishButton->isEnabled()) << "no transmitter image";
    panel()->BootloaderKindBox->setCurrentIndex(1);

    closeOnceEnded();
    panel()->BootloaderFinishButton->click();
    EXPECT_TRUE(containsInOrder(
        log(), {commandLine("flash --force --suppress-bootloader-mem --suppress-validation",
                            "RP8_V01.36.hex"),
                launch()}));
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.36.");
    EXPECT_TRUE(identifiedAs(1, 36));
}

} // namespace
