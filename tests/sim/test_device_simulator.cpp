/*
 * Drives the device simulator through a serial port as a client would. SetUp starts the simulator
 * and opens the port on the name start() returns. Each test then writes command frames and either
 * reads back the reply or polls the simulator's own state until it matches. The last test also
 * covers the simulator leaving for a firmware update and coming back under a new port name.
 */
#include "device/qt_com_port.h"
#include "device_simulator.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

using tksim::DeviceSimulator;

class SimulatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        port.setPortName(sim.start());
        port.open();
    }

    QByteArray exchange(const QByteArray &frame, int replySize)
    {
        writeStringToPort(port, frame);
        QByteArray reply(replySize, '\0');
        // read returns how many bytes arrived, so a short or missing reply yields a shorter array
        // and fails the comparison instead of carrying trailing zeros.
        reply.resize(port.read(reply.data(), replySize));
        return reply;
    }

    DeviceSimulator sim{deRX8};
    QtComPort port;
};

TEST_F(SimulatorTest, ListWrittenThenRead_RoundTripsRecords)
{
    const QList<QByteArray> records = {
        DeviceSimulator::makeRecord(QByteArray::fromHex("0123456789abcdef00ff"), "Door"),
        DeviceSimulator::makeRecord(QByteArray(10, '\x2a'), "Star *")};
    writeStringToPort(port, "*s");
    writeBytesToPort(port, "\x02\x21", 2);
    for (const QByteArray &record : records)
        writeBytesToPort(port, record.constData(), int(record.size()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.records() == records; }, 2000));
    // The reply is the command, the two bytes that followed "*s", then both records: 4 + 66 bytes,
    // since each record here is 33 bytes.
    EXPECT_EQ(exchange("*r", 4 + 66), "*r\x02\x21" + records[0] + records[1]);
}

TEST_F(SimulatorTest, ClockCommand_StoresValueLeastSignificantFirst)
{
    writeStringToPort(port, "*u");
    writeStringToPort(port, QByteArray("\x20\xE5\x44\x6A", 4));
    // 1782900000 is 0x6A44E520; sent least significant byte first, that is 20 E5 44 6A, the bytes
    // written above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.clockValue() == 1782900000u; }, 2000));
}

TEST_F(SimulatorTest, RepliesArePacedAtWireSpeed)
{
    sim.setTransmitterCount(30); // 994 bytes, about 86 ms on the wire
    QElapsedTimer clock;
    clock.start();
    const QByteArray reply = exchange("*r", 4 + 30 * 33);
    EXPECT_EQ(reply.size(), 4 + 30 * 33);
    // The lower bound of 80 ms leaves slack below the expected 86 ms.
    EXPECT_GE(clock.elapsed(), 80);
}

TEST_F(SimulatorTest, VersionZeroTimes_ThenRealVersion)
{
    sim.setVersionZeroTimes(2);
    EXPECT_EQ(exchange("*V", 7), "*V0000\n");
    EXPECT_EQ(exchange("*V", 7), "*V0000\n");
    EXPECT_EQ(exchange("*V", 7), "*V0122\n");
}

TEST_F(SimulatorTest, GapFault_PausesInsideReply)
{
    sim.setFault('V', {tksim::Fault::Gap, 3, 400});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(exchange("*V", 7), "*V0122\n");
    EXPECT_GE(clock.elapsed(), 390);
}

TEST_F(SimulatorTest, FirmwareUpdate_LeavesLineThenComesBackWithNewVersion)
{
    QSignalSpy requested(&sim, &DeviceSimulator::firmwareUpdateRequested);
    writeLastCommandToPort(port, "*U");
    // The simulator may leave while the command still drains, before the wait begins.
    ASSERT_TRUE(!requested.isEmpty() || requested.wait(2000));
    EXPECT_FALSE(sim.running());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !port.connected(); }, 2000));

    port.setPortName(sim.restartApplication("0123"));
    port.open();
    EXPECT_EQ(exchange("*V", 7), "*V0123\n");
}

} // namespace
