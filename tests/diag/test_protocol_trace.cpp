// The protocol trace: the exact bytes of exchanges against the simulator, the ring's
// bound, the rotating log, and a second listener beside it.
#include "device/connection.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "diag/protocol_trace.h"
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

using Dir = FrameListener::Direction;

struct Frame {
    Dir direction;
    char command;
    QByteArray bytes;
    bool operator==(const Frame &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Frame &f)
{
    return out << (f.direction == Dir::Written ? ">> " : "<< ") << (f.command ? f.command : '-')
               << ' ' << f.bytes.toHex(' ').toStdString();
}

std::vector<Frame> framesOf(const ProtocolTrace &trace)
{
    std::vector<Frame> result;
    for (const TraceEntry &e : trace.entries())
        result.push_back({e.direction, e.command, e.bytes});
    return result;
}

class SimTraceTest : public ::testing::Test
{
protected:
    SimTraceTest()
    {
        m_port.setPortName(m_sim.start());
        m_port.addFrameListener(&m_trace);
    }
    ~SimTraceTest() override { m_port.removeFrameListener(&m_trace); }

    tksim::DeviceSimulator m_sim{deRX8};
    QtComPort m_port;
    ProtocolTrace m_trace;
};

TEST_F(SimTraceTest, Identification_RecordsEveryFrameByteForByte)
{
    ConnectionHooks hooks;
    DeviceConnection connection(m_port, hooks);
    m_port.open(); // the identification runs on the opening
    ASSERT_EQ(connection.Device, deRX8);
    const std::vector<Frame> expected = {
        {Dir::Written, 'D', "*D"},
        {Dir::Read, 'D', "*D" + m_sim.identification() + '\n'},
        {Dir::Written, 'V', "*V"},
        {Dir::Read, 'V', "*V" + m_sim.versionLine() + '\n'},
    };
    EXPECT_EQ(framesOf(m_trace), expected);
}

TEST_F(SimTraceTest, ListRead_RecordsTheRequestAndTheWholeReply)
{
    const QByteArray hall =
        tksim::DeviceSimulator::makeRecord("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", "Hall");
    const QByteArray gate =
        tksim::DeviceSimulator::makeRecord("\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a", "Gate");
    m_sim.setRecords({hall, gate});
    m_port.open();
    ReceiverList list(m_port, [] { return deRX8; });
    ASSERT_EQ(list.GetCallerList(), ListReadResult::Read);
    const std::vector<Frame> expected = {
        {Dir::Written, 'r', "*r"},
        {Dir::Read, 'r', QByteArray("*r\x02\x21", 4) + hall + gate},
    };
    EXPECT_EQ(framesOf(m_trace), expected);
}

TEST(ProtocolTrace, PayloadWithoutStartByte_BelongsToTheCommandBefore)
{
    ProtocolTrace trace;
    trace.frame(Dir::Written, "*u");
    trace.frame(Dir::Written, QByteArray("\x01\x02\x03\x04", 4));
    ASSERT_EQ(trace.entries().size(), 2);
    EXPECT_EQ(trace.entries()[1].command, 'u');
    EXPECT_TRUE(
        trace.lines().at(1).contains(QLatin1String("u set clock        01 02 03 04  |....|")))
        << trace.lines().at(1).toStdString();
}

TEST(ProtocolTrace, Line_ShowsDirectionHexAndText)
{
    ProtocolTrace trace;
    trace.frame(Dir::Written, "*D");
    trace.frame(Dir::Read, "*DRX\n");
    const QStringList lines = trace.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QLatin1String(">> D identify         2a 44  |*D|")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QLatin1String("<< D identify         2a 44 52 58 0a  |*DRX.|")))
        << lines[1].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "))
                    .match(lines[0])
                    .hasMatch());
}

TEST(ProtocolTrace, Ring_KeepsTheNewestEntries)
{
    ProtocolTrace trace(3);
    for (char letter : {'D', 'V', 'r', 's', 'U'})
        trace.frame(Dir::Written, QByteArray("*") + letter);
    ASSERT_EQ(trace.entries().size(), 3);
    EXPECT_EQ(trace.entries().first().command, 'r');
    EXPECT_EQ(trace.lines(2).size(), 2);
    EXPECT_TRUE(trace.lines(2).last().contains(QLatin1String("U firmware update")));
}

TEST(ProtocolTrace, Log_GetsEachFinishedEntryAndRotatesAtItsCap)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Protocol.log"));
    ProtocolTrace trace;
    trace.setLog(std::make_unique<RotatingLog>(path, 400));
    for (int i = 0; i < 10; ++i) {
        trace.frame(Dir::Written, "*V");
        trace.frame(Dir::Read, "*V01");
        trace.frame(Dir::Read, "22\n"); // joins the reply
    }
    trace.clear(); // finishes the last entry
    EXPECT_LE(QFile(path).size(), 400);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Protocol.1.log"))));
    const QStringList tail = tailOfLog(path, 6);
    ASSERT_EQ(tail.size(), 6);
    EXPECT_TRUE(tail.last().contains(QLatin1String("|*V0122.|"))) << tail.last().toStdString();
}

// A second observer of the port (a console's verbose output) sees the same frames.
class CountingListener : public FrameListener
{
public:
    void frame(Direction, const QByteArray &bytes) override { seen += bytes; }
    QByteArray seen;
};

TEST(ProtocolTrace, BesideAnotherListener_BothSeeEveryFrame)
{
    MemoryComPort port;
    port.setResponder([](const QByteArray &) { return QByteArray("*V0122\n"); });
    ProtocolTrace trace;
    CountingListener other;
    port.addFrameListener(&trace);
    port.addFrameListener(&other);
    port.open();
    WriteStringToPort(port, "*V");
    char reply[7];
    port.read(reply, 7);
    port.removeFrameListener(&trace);
    WriteStringToPort(port, "*D");
    EXPECT_EQ(other.seen, "*V*V0122\n*D");
    EXPECT_EQ(trace.entries().size(), 2);
}

} // namespace
