// The one rule the window and the command line ask before a list write, a clock set, an
// infrared change or a settings reset.
#include "device/device_capabilities.h"

#include <gtest/gtest.h>

namespace
{

struct CapabilityCase {
    DeviceKind kind;
    int major;
    int minor;
    DeviceCapabilities expected;
};

class DeviceCapabilitiesTest : public ::testing::TestWithParam<CapabilityCase>
{
};

} // namespace

TEST_P(DeviceCapabilitiesTest, KindAndFirmware_DecideWhatTheDeviceTakes)
{
    const CapabilityCase &c = GetParam();
    const DeviceCapabilities can = deviceCapabilities(c.kind, c.major, c.minor);
    EXPECT_EQ(can.listWrite, c.expected.listWrite);
    EXPECT_EQ(can.clockSet, c.expected.clockSet);
    EXPECT_EQ(can.irChange, c.expected.irChange);
    EXPECT_EQ(can.settingsReset, c.expected.settingsReset);
}

INSTANTIATE_TEST_SUITE_P(Versions, DeviceCapabilitiesTest,
                         ::testing::Values(
                             // Receivers: list and clock from 1.27 within the 1.x line only.
                             CapabilityCase{deRX8, 1, 26, {false, false, false, false}},
                             CapabilityCase{deRX8, 1, 27, {true, true, false, false}},
                             CapabilityCase{deRX8, 1, 40, {true, true, false, true}},
                             CapabilityCase{deRX8, 2, 5, {false, false, false, false}},
                             CapabilityCase{deRX8, 1, 255, {true, true, false, true}},
                             CapabilityCase{deRX8, 0, 99, {false, false, false, true}},
                             // Transmitters: the infrared code and the reset from minor 34 on.
                             CapabilityCase{deTX8, 1, 33, {false, false, false, false}},
                             CapabilityCase{deTX8, 1, 34, {false, false, true, true}},
                             CapabilityCase{deTX8, 2, 40, {false, false, true, true}},
                             // Repeaters, boot loaders and unknown devices take none of them.
                             CapabilityCase{deRepeater8, 1, 40, {false, false, false, false}},
                             CapabilityCase{deBootloader, 1, 40, {false, false, false, false}},
                             CapabilityCase{deNone, 1, 40, {false, false, false, false}}),
                         [](const auto &info) {
                             return "Kind" + std::to_string(int(info.param.kind)) + "_V" +
                                    std::to_string(info.param.major) + "_" +
                                    std::to_string(info.param.minor);
                         });
