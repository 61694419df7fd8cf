// The application write fails on the device while the EEPROM write after it works: the
// EEPROM's " Success" must not make the update count as successful, and the start command
// is given all the same, so the device comes back with its old firmware.
#include "test_firmware_update_fixture.h"

namespace
{

TEST_F(FirmwareUpdateTest, ApplicationWriteFailed_NoSuccessButDeviceStarted)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", validHex());
    ASSERT_TRUE(start());
    updateDevice();
    EXPECT_TRUE(containsInOrder(log(), {applicationWrite(), eepromWrite(), "Reset....", launch()}));
    EXPECT_TRUE(m_update->sequence().monitorText().contains(" Success")) << "from the EEPROM";
    EXPECT_FALSE(succeeded());
    EXPECT_TRUE(identifiedAs(1, 34)) << "started again with its old firmware";
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << "no error message";
}

} // namespace
