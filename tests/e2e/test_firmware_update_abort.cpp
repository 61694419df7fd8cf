// A boot loader that does not come: the user aborts the wait, which ends within about a
// second; nothing is written or started, and the window says so until it is closed.
#include "test_firmware_update_fixture.h"

namespace
{

TEST_F(FirmwareUpdateTest, AbortWhileWaitingForTheBootloader_EndsWithinAboutASecond)
{
    ASSERT_TRUE(start(10 * 60 * 1000));
    QElapsedTimer sinceAbort;
    QObject::connect(&m_update->sequence().report(), &FlashingReport::filelabelChanged,
                     &m_playerOwner, [&](const QString &text) {
                         if (!text.startsWith("Flashing "))
                             return;
                         QTimer::singleShot(1500, m_update, [&] {
                             ASSERT_FALSE(m_update->AbortButton->isHidden());
                             sinceAbort.start();
                             m_update->AbortButton->click();
                         });
                     });
    updateDevice();
    ASSERT_TRUE(sinceAbort.isValid());
    EXPECT_LT(sinceAbort.elapsed(), 2500);
    EXPECT_FALSE(m_update->isVisible());
    EXPECT_EQ(m_update->ProcessLabel->text(), "Aborted");
    EXPECT_TRUE(log().contains("Aborted"));
    EXPECT_FALSE(log().contains("Writing ROM."));
    EXPECT_FALSE(succeeded());
    EXPECT_TRUE(m_player->inBootloader() || !m_main->port().connected());
}

} // namespace
