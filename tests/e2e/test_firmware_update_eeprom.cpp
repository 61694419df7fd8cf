// An image whose information file asks for the EEPROM from V1.35 on: the EEPROM image is
// written after the application, without the user's choice; dfu-programmer 0.6, when the
// user insists on it, is refused before the device is touched.
#include "test_firmware_update_fixture.h"

#include <QSignalSpy>

namespace
{

TEST_F(FirmwareUpdateTest, MinFirmwareAboveTheDevice_EepromWrittenAfterTheApplication)
{
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", validHex());
    ASSERT_TRUE(start());
    updateDevice();
    EXPECT_TRUE(containsInOrder(log(), {applicationWrite(), eepromWrite(), "Reset....", launch()}));
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(identifiedAs(1, 35));
}

TEST_F(FirmwareUpdateTest, EepromDueWithFlasher06Forced_RefusedBeforeTheDeviceIsTouched)
{
    qputenv("TKMOBIL_FLASHER_VERSION", "0.6.1");
    ConfigStore(configPath()).writeString("Flasher", "dfu-programmer");
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", validHex());
    ASSERT_TRUE(start());
    QSignalSpy bootloader(m_player, &tksim::UsbDevicePlayer::bootloaderEntered);
    updateDevice();
    EXPECT_EQ(bootloader.size(), 0);
    EXPECT_FALSE(log().contains("Writing ROM."));
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_TRUE(m_dialogs.shown.first().contains("older than 0.7"))
        << m_dialogs.shown.first().toStdString();
    EXPECT_TRUE(m_outcome.contains("was not sent into its boot loader"));
    EXPECT_TRUE(m_main->port().connected()) << "the device still runs its application";
    EXPECT_EQ(m_main->connection().versionMinor, 34);
}

} // namespace
