// A transmitter at V1.34 updated to TX8_V01.35.hex: armed when the window shows, "*U" a
// second later, the boot loader written by the flasher and started, the window keeping the
// outcome with the version the device reports once it has been identified again.
#include "test_firmware_update_fixture.h"
#include "ui/status_badge.h"

#include <QSignalSpy>

namespace
{

TEST_F(FirmwareUpdateTest, NewerImage_FlashedAndIdentifiedWithItsNewVersion)
{
    ASSERT_TRUE(start());
    QSignalSpy bootloader(m_player, &tksim::UsbDevicePlayer::bootloaderEntered);
    QElapsedTimer sinceShown;
    qint64 updateCommandAfterMs = -1;
    QObject::connect(&m_update->sequence().report(), &FlashingReport::filelabelChanged,
                     &m_playerOwner, [&](const QString &text) {
                         if (text.startsWith("Flashing "))
                             updateCommandAfterMs = sinceShown.elapsed();
                     });

    sinceShown.start();
    bool openAtTheEnd = false;
    closeOnceEnded([&] { openAtTheEnd = m_update->isVisible(); });
    updateAction()->trigger();
    EXPECT_TRUE(openAtTheEnd) << "the outcome stays until the user closes the window";
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_GE(updateCommandAfterMs, 900);
    EXPECT_LT(updateCommandAfterMs, 5000);
    EXPECT_EQ(bootloader.size(), 1);
    EXPECT_EQ(m_filelabels, (QStringList{"Firmware V01.35 ready for flashing", "Flashing V01.35",
                                         "Update completed successfully!"}));
    EXPECT_TRUE(containsInOrder(log(), {"Writing ROM.", m_folder + "TX8_V01.35.hex",
                                        applicationWrite(), "Reset....", launch()}));
    EXPECT_FALSE(log().contains("Writing EEPROM."));
    EXPECT_EQ(m_monitor->logText->toPlainText(), m_update->sequence().report().monitorText());

    ASSERT_TRUE(identifiedAs(1, 35));
    EXPECT_EQ(m_main->findChild<QLabel *>("transmitterVersionLabel")->text(), "Firmware V1.35");
    EXPECT_TRUE(m_main->findChild<StatusBadge *>("transmitterFirmwareBadge")->isHidden());
    m_main->updateActions();
    EXPECT_FALSE(updateAction()->isEnabled()) << "nothing newer now";
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
}

} // namespace
