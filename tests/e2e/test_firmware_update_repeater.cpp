// A repeater flashed both ways it can be connected: plugged in (its USB product id says
// atxmega64A3U) and chosen in the port list (its identification says atxmega128A3U). Its
// boot loader (03EB:2FE5) answers only to atxmega64A3U, so the target must come from the
// boot loader that arrived, whatever the connection said before.
#include "test_firmware_update_fixture.h"

namespace
{

struct RepeaterCase {
    const char *scenario;
    bool throughPortList;
    Microcontroller controllerBeforeUpdate;
};

class RepeaterUpdateTest : public FirmwareUpdateTest,
                           public ::testing::WithParamInterface<RepeaterCase>
{
};

TEST_P(RepeaterUpdateTest, FlashedWithTheBootloadersTargetAndIdentifiedWithItsNewVersion)
{
    const RepeaterCase &c = GetParam();
    m_kind = deRepeater8;
    ASSERT_TRUE(start());
    if (c.throughPortList) {
        m_main->connection().connectToChosenPort();
        ASSERT_TRUE(identifiedAs(1, 34));
    }
    ASSERT_EQ(m_main->connection().controller, c.controllerBeforeUpdate);

    updateDevice();

    const QString image = m_folder + "RP8_V01.35.hex";
    EXPECT_TRUE(containsInOrder(
        log(), {commandLine("flash --force --suppress-bootloader-mem --suppress-validation",
                            "RP8_V01.35.hex"),
                "Reset....", commandLine("launch --no-reset")}));
    EXPECT_FALSE(m_update->sequence().report().monitorText().contains("no device present"));
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(identifiedAs(1, 35));
}

INSTANTIATE_TEST_SUITE_P(Ways, RepeaterUpdateTest,
                         ::testing::Values(RepeaterCase{"PluggedIn", false, atxmega64A3U},
                                           RepeaterCase{"ChosenInThePortList", true,
                                                        atxmega128A3U}),
                         [](const auto &info) { return std::string(info.param.scenario); });

} // namespace
