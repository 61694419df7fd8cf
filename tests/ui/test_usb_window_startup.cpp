// The main window's start-up timer: once, 2000 ms after creation, it searches the present
// ports for a device and connects the one found. A test of its own, as it waits on the timer.
#include "test_usb_window_fixture.h"

#include <QElapsedTimer>

namespace
{

TEST_F(UsbWindowTest, StartupTimer_ConnectsTheReceiverAlreadyPresent)
{
    EXPECT_TRUE(m_startupTimerStarted);
    EXPECT_TRUE(m_form->arrival().startupTimer.isSingleShot());
    EXPECT_EQ(m_form->arrival().startupTimer.interval(), 2000);

    // A receiver on the bus whose port is not open: as if it had been plugged in before
    // the program started.
    tksim::DeviceSimulator receiver(deRX8);
    const QString port = plug(receiver);
    ASSERT_TRUE(connectedTo(port));
    m_form->port().close();
    ASSERT_EQ(currentPage(), "noDevicePage");

    QElapsedTimer clock;
    clock.start();
    m_form->arrival().startupTimer.start();
    ASSERT_TRUE(connectedTo(port));
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_EQ(currentPage(), "receiverPage");
    EXPECT_EQ(listedPorts(), QStringList{port}) << "the list holds what the search found";
    EXPECT_FALSE(m_form->arrival().startupTimer.isActive()) << "fires once";
}

} // namespace
