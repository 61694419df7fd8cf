// The read's wait for the count bytes gives up after 5 s: its own test, since it waits.
#include "device/memory_com_port.h"
#include "lists/receiver_list.h"

#include <QElapsedTimer>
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
    timer.start(100);

    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(list.GetCallerList(), ListReadResult::NoReply);
    EXPECT_GE(elapsed.elapsed(), 5000);
    EXPECT_LT(elapsed.elapsed(), 8000);
    EXPECT_GE(ticks, 30);
}
