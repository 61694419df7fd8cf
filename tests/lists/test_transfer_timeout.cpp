// The read's wait for the count bytes gives up after 5 s on the port's clock, and serves
// the program's events meanwhile.
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(ListReadTimeout, CountNeverComes_EndsAfterFiveSecondsWithEventsServed)
{
    MemoryComPort port;
    port.setPortName("mem");
    port.open();
    port.setResponder([](const QByteArray &) { return QByteArray("*r"); });
    ReceiverList list(port, [] { return deRX8; });

    int ticks = 0; // a timer of the program keeps running during the wait
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);

    const std::uint32_t start = port.virtualClock().now();
    EXPECT_EQ(list.readList(), ListReadResult::NoReply);
    const std::uint32_t waited = port.virtualClock().now() - start;
    EXPECT_GE(waited, 5000u);
    EXPECT_LT(waited, 5100u);
    EXPECT_GE(ticks, 30);
}
