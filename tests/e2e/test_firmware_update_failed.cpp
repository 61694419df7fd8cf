// A write that fails on the device: the device is not started on what was written; it stays
// in its boot loader, the window says so and offers Retry, and Retry finishes the update.
#include "test_firmware_update_fixture.h"

namespace
{

TEST_F(FirmwareUpdateTest, PartialWrite_DeviceStaysInItsBootloaderAndRetryFinishesTheUpdate)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "partial");
    ASSERT_TRUE(start());
    bool retryOffered = false;
    whenEnded([&] {
        retryOffered = m_update->RetryButton->isVisible();
        EXPECT_TRUE(m_player->inBootloader());
        EXPECT_FALSE(m_player->applicationValid()) << "a partial image";
        EXPECT_FALSE(log().contains("Reset...."));
        // The user retries once the cause is gone; the window stays for the outcome.
        qunsetenv("TKMOBIL_FLASHER_FAIL");
        closeOnceEnded();
        m_update->RetryButton->click();
    });
    updateAction()->trigger();
    EXPECT_TRUE(retryOffered);
    EXPECT_TRUE(containsInOrder(
        log(), {applicationWrite(), "Writing ROM.", applicationWrite(), "Reset....", launch()}));
    EXPECT_EQ(m_outcome, "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(identifiedAs(1, 35));
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << "the window says it, no message box";
}

} // namespace
