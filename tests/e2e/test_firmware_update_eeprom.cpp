// An image whose information file asks for the EEPROM from V1.35 on: the EEPROM image is
// written after the application, without the user's choice.
#include "test_firmware_update_fixture.h"

namespace
{

TEST_F(FirmwareUpdateTest, MinFirmwareAboveTheDevice_EepromWrittenAfterTheApplication)
{
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", validHex());
    ASSERT_TRUE(start());
    updateDevice();
    EXPECT_TRUE(containsInOrder(
        log(), {applicationWrite(), "Writing EEPROM.", eepromWrite(), "Reset....", launch()}));
    EXPECT_TRUE(succeeded());
    EXPECT_TRUE(identifiedAs(1, 35));
}

} // namespace
