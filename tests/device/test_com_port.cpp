#include "app/tk_error.h"
#include "sim_fixture.h"
#include "support/memory_com_port.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

class ComPortTest : public ::testing::Test
{
protected:
    SimulatedPort device{deRX8};
    ComPort &port = device.port;
    tksim::DeviceSimulator &sim = device.sim;
};

TEST_F(ComPortTest, OpenAndClose_SignalOnlyOnChange)
{
    QSignalSpy opened(&port, &ComPort::afterOpen);
    QSignalSpy closed(&port, &ComPort::afterClose);
    port.open();
    port.open();
    EXPECT_TRUE(port.connected());
    port.close();
    port.close();
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ComPortTest, Open_LeavesNoHangUpOnClose)
{
    ASSERT_TRUE(sim.hangsUpOnClose()) << "a fresh line hangs up on close";
    port.open();
    EXPECT_FALSE(sim.hangsUpOnClose());
}

TEST_F(ComPortTest, NewNameWhileOpen_ReopensUnderItWithBothSignals)
{
    tksim::DeviceSimulator other(deTX8);
    const QString otherPath = other.start();
    port.open();
    QStringList events;
    QObject::connect(&port, &ComPort::afterClose, [&] { events << "close " + port.portName(); });
    QObject::connect(&port, &ComPort::afterOpen, [&] { events << "open " + port.portName(); });

    port.setPortName(port.portName()); // the same name changes nothing
    port.setPortName(otherPath);

    EXPECT_EQ(events, QStringList({"close " + otherPath, "open " + otherPath}));
    EXPECT_TRUE(port.connected());
    WriteStringToPort(port, "*D");
    EXPECT_TRUE(other.waitForReceived(2, 2000));
}

TEST_F(ComPortTest, NewNameWhileClosed_DoesNotOpen)
{
    QSignalSpy opened(&port, &ComPort::afterOpen);
    port.setPortName("/dev/pts/does-not-matter");
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(opened.count(), 0);
}

TEST_F(ComPortTest, MissingPort_OpenThrows)
{
    port.setPortName("/dev/tk-no-such-port");
    QSignalSpy opened(&port, &ComPort::afterOpen);
    EXPECT_THROW(port.open(), TkError);
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(opened.count(), 0);
}

TEST(NoPortTest, NoPortChosen_OpensNothingUnderAWindowsName)
{
    QtComPort port;
#ifndef Q_OS_WIN
    EXPECT_TRUE(port.portName().isEmpty());
    QSignalSpy opened(&port, &ComPort::afterOpen);
    EXPECT_THROW(port.open(), TkError);
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(opened.count(), 0);
#endif
}

TEST_F(ComPortTest, ClosedPort_EveryOperationThrows)
{
    char buffer[2];
    EXPECT_THROW(port.read(buffer, 2), TkError);
    EXPECT_THROW(port.write("*D", 2), TkError);
    EXPECT_THROW(port.inputCount(), TkError);
    EXPECT_THROW(port.outputCount(), TkError);
    EXPECT_THROW(port.clearInput(), TkError);
}

TEST_F(ComPortTest, WriteString_SendsEveryByteIncludingZero)
{
    port.open();
    const QByteArray frame("*{\x0c\x00", 4);
    EXPECT_EQ(WriteStringToPort(port, frame), 4);
    EXPECT_EQ(port.outputCount(), 0);
    ASSERT_TRUE(sim.waitForReceived(4, 2000));
    EXPECT_EQ(sim.received(), frame);
}

TEST_F(ComPortTest, CompleteReply_ReadReturnsAtOnceWithAllBytes)
{
    port.open();
    WriteStringToPort(port, "*V");
    char reply[7] = {};
    int got = 0;
    EXPECT_LT(elapsedMs([&] { got = port.read(reply, 7); }), 500);
    EXPECT_EQ(got, 7);
    EXPECT_EQ(QByteArray(reply, 7), "*V0122\n");
}

TEST_F(ComPortTest, StaleBytes_CountedThenCleared)
{
    port.open();
    sim.injectBytes("xyz");
    EXPECT_TRUE(QTest::qWaitFor([&] { return port.inputCount() == 3; }, 2000));
    port.clearInput();
    EXPECT_EQ(port.inputCount(), 0);
}

// A device that has not yet taken the last command (busy, or a slow line) still gets all
// of it: clearing the input before the next command leaves the output alone.
TEST_F(ComPortTest, ClearInput_LeavesWhatIsOnItsWayToTheDevice)
{
    port.open();
    sim.setReading(false);
    WriteStringToPort(port, "*V");
    port.clearInput();
    sim.setReading(true);
    EXPECT_TRUE(sim.waitForReceived(2, 2000));
    EXPECT_EQ(sim.received(), "*V");
}

TEST_F(ComPortTest, HangUpInMiddleOfReply_ReadThrowsAndPortCloses)
{
    sim.setFault('D', {tksim::Fault::HangUp, 5});
    port.open();
    QSignalSpy closed(&port, &ComPort::afterClose);
    char reply[40];
    // The device may take "*D", answer and hang up before the write has seen its bytes go:
    // then the write reports the hang-up, otherwise the read does.
    const qint64 ms = elapsedMs([&] {
        EXPECT_THROW(
            {
                WriteStringToPort(port, "*D");
                port.read(reply, 40);
            },
            TkError);
    });
    EXPECT_LT(ms, 1000);
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_THROW(port.read(reply, 1), TkError);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(ComPortTest, HangUpWhileIdle_EventLoopClosesPortOnce)
{
    port.open();
    QSignalSpy closed(&port, &ComPort::afterClose);
    sim.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !port.connected(); }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(closed.count(), 1);
}

TEST(MemoryComPortTest, DriverFailure_ClosesPortBeforeTheError)
{
    MemoryComPort port;
    port.open();
    port.setDriverFails(true);
    bool closedFirst = false;
    QObject::connect(&port, &ComPort::afterClose, [&] { closedFirst = true; });
    char byte;
    EXPECT_THROW(port.read(&byte, 1), TkError);
    EXPECT_TRUE(closedFirst);
    EXPECT_FALSE(port.connected());
}

TEST(BusyWaitTest, Zero_ReturnsAtOnceWithoutReadingTheClock)
{
    int reads = 0;
    BusyWait(0, [&] {
        ++reads;
        return std::uint32_t(0);
    });
    EXPECT_EQ(reads, 0);
}

TEST(BusyWaitTest, TickCounterWraps_StillWaitsTheFullTime)
{
    // A counter that wraps 10 ms into the wait.
    const TickSource steady = steadyTickSource();
    const std::uint32_t offset = 0xFFFFFFF6u - steady();
    const TickSource wrapping = [&] { return steady() + offset; };
    const qint64 ms = elapsedMs([&] { BusyWait(60, wrapping); });
    EXPECT_GE(ms, 59);
    EXPECT_LT(ms, 500);
}

// A write that times out against a device that stopped reading: the bytes that did not go
// out are dropped, so they never reach the device ahead of the next command.
TEST_F(ComPortTest, TimeoutWriteToDeviceThatStoppedReading_DropsTheUnsentRest)
{
    port.open();
    sim.setReading(false);
    constexpr int kFillerSize = 64;
    const QByteArray filler(kFillerSize, 'x');
    int reportedSent = 0;
    int sent = kFillerSize;
    // Small writes fill the line's buffers; the first one that does not fit times out.
    for (int i = 0; i < 10'000 && sent == kFillerSize; ++i) {
        sent = port.write(filler.constData(), kFillerSize);
        reportedSent += sent;
    }
    ASSERT_LT(sent, kFillerSize) << "the line never filled";
    EXPECT_EQ(port.outputCount(), 0);

    sim.setReading(true);
    WriteStringToPort(port, "*D");
    ASSERT_TRUE(sim.waitForReceived(2, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.received().endsWith("*D"); }, 5000));
    EXPECT_LE(sim.received().size(), reportedSent + 2);
}

// Reads that end on their timeouts; each runs as its own ctest entry.
TEST_F(ComPortTest, TimeoutOneByteThenSilence_ReturnsOneAfterInterval)
{
    sim.setFault('V', {tksim::Fault::CutShort, 1});
    port.open();
    WriteStringToPort(port, "*V");
    char head[2] = {0, 'x'};
    int got = -1;
    const qint64 ms = elapsedMs([&] { got = port.read(head, 2); });
    EXPECT_EQ(got, 1);
    EXPECT_EQ(head[0], '*');
    EXPECT_EQ(head[1], 'x') << "bytes beyond the count stay as they were";
    EXPECT_GE(ms, 2090);
    EXPECT_LT(ms, 2600);
}

TEST_F(ComPortTest, TimeoutSilentDevice_ReturnsZeroAfterTotal)
{
    port.open();
    char byte = 0;
    int got = -1;
    const qint64 ms = elapsedMs([&] { got = port.read(&byte, 1); });
    EXPECT_EQ(got, 0);
    EXPECT_GE(ms, 3005);
    EXPECT_LT(ms, 3500);
}

// The update command makes the device leave at once: its port may fail while the output
// queue drains, which is the command working. An ordinary command failing so is an error.
TEST(LastCommandTest, PortFailingAsQueueDrains_OnlyTheLastCommandGoesOn)
{
    MemoryComPort port;
    port.open();
    port.setResponder([&port](const QByteArray &) {
        port.setDriverFails(true);
        return QByteArray();
    });
    EXPECT_EQ(WriteLastCommandToPort(port, "*U"), 2);
    EXPECT_EQ(port.written(), QByteArray("*U"));

    port.setDriverFails(false);
    port.open();
    EXPECT_THROW(WriteStringToPort(port, "*D"), TkError);
}

TEST(LastCommandTest, ClosedPort_Raises)
{
    MemoryComPort port;
    EXPECT_THROW(WriteLastCommandToPort(port, "*U"), TkError);
    EXPECT_TRUE(port.written().isEmpty());
}

} // namespace
