// The protocol trace: the exact bytes of exchanges against the simulator, the ring's
// bound, the rotating log, and a second listener beside it.
#include "device/connection.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "diag/protocol_trace.h"
#include "lists/receiver_list.h"
#include "support/memory_com_port.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

mode_t modeOf(const QString &path)
{
    struct stat status {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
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
    ASSERT_EQ(connection.deviceKind, deRX8);
    const std::vector<Frame> expected = {
        {Dir::Written, 'D', "*D"},
        {Dir::Read, 'D', "*D" + m_sim.identification() + '\n'},
        {Dir::Written, 'V', "*V"},
        {Dir::Read, 'V', "*V" + m_sim.versionLine() + '\n'},
    };
    EXPECT_EQ(framesOf(m_trace), expected);
}

const QByteArray kHall =
    tksim::DeviceSimulator::makeRecord("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", "Hall");
const QByteArray kGate = tksim::DeviceSimulator::makeRecord(
    "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a", "Gatehouse Smith");

TEST_F(SimTraceTest, ListRead_OneEntryForTheHeadAndOneForEachRecord)
{
    m_sim.setRecords({kHall, kGate});
    m_port.open();
    ReceiverList list(m_port, [] { return deRX8; });
    ASSERT_EQ(list.readList(), ListReadResult::Read);
    const std::vector<Frame> expected = {
        {Dir::Written, 'r', "*r"},
        {Dir::Read, 'r', QByteArray("*r\x02\x21", 4)},
        {Dir::Read, 'r', kHall},
        {Dir::Read, 'r', kGate},
    };
    EXPECT_EQ(framesOf(m_trace), expected);
}

// Each entry reaches the log when its last byte arrives, not with the next frame; the names
// show as their length only.
TEST_F(SimTraceTest, ListReadAndWrite_LoggedAtOnceWithoutNames)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Logs/Protocol.log"));
    m_trace.setLog(std::make_unique<RotatingLog>(path));
    m_sim.setRecords({kHall, kGate});
    m_port.open();
    ReceiverList list(m_port, [] { return deRX8; });
    ASSERT_EQ(list.readList(), ListReadResult::Read);
    ASSERT_EQ(list.writeList(), ListSendResult::Sent);
    const QStringList logged = linesOfLog(path);
    const QString all = logged.join(u'\n');
    // The heading, 4 of the read, 4 written, and 4 of the read that checks the write.
    ASSERT_EQ(logged.size(), 13) << all.toStdString();
    EXPECT_EQ(logged.first(), ProtocolTrace::logHeading(TraceNames::LengthOnly));
    for (const char *name : {"Hall", "Gatehouse", "48 61 6c 6c"})
        EXPECT_FALSE(all.contains(QLatin1String(name))) << name << '\n' << all.toStdString();
    EXPECT_TRUE(logged.at(3).contains(
        QLatin1String("<< r read list        01 02 03 04 05 06 07 08 09 0a name[4] 00 00 00 00 "
                      "00 00 00  |0102030405:0607:0809:0A name[4]|")))
        << logged.at(3).toStdString();
    EXPECT_TRUE(logged.at(4).contains(QLatin1String("name[15]"))) << logged.at(4).toStdString();
    EXPECT_TRUE(logged.at(6).contains(QLatin1String(">> s write list       02 21  |.!|")))
        << logged.at(6).toStdString();
    EXPECT_TRUE(logged.at(7).contains(QLatin1String("|0102030405:0607:0809:0A name[4]|")))
        << logged.at(7).toStdString();
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
}

TEST(ProtocolTrace, NamesInFull_ShownAndTheLogSaysSoInItsFirstLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Protocol.log"));
    ProtocolTrace trace;
    trace.setNames(TraceNames::InFull);
    trace.setLog(std::make_unique<RotatingLog>(path));
    trace.frame(Dir::Written, "*r");
    trace.frame(Dir::Read, QByteArray("*r\x01\x21", 4) + kHall);
    const QStringList logged = linesOfLog(path);
    ASSERT_EQ(logged.size(), 4);
    EXPECT_TRUE(logged.first().contains(QLatin1String("TraceNames=true")));
    EXPECT_TRUE(logged.last().contains(QLatin1String("|..........Hall")))
        << logged.last().toStdString();
}

// One file holds one kind of trace; a support report without names leaves a file with
// names out.
TEST(ProtocolTrace, LogOfTheOtherKind_MovedAsideAndLeftOutOfTheTail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Protocol.log"));
    for (const TraceNames names : {TraceNames::InFull, TraceNames::LengthOnly}) {
        ProtocolTrace trace;
        trace.setNames(names);
        trace.setLog(std::make_unique<RotatingLog>(path));
        trace.frame(Dir::Written, "*r");
        trace.frame(Dir::Read, QByteArray("*r\x01\x21", 4) + kHall);
    }
    EXPECT_EQ(linesOfLog(path).first(), ProtocolTrace::logHeading(TraceNames::LengthOnly));
    const QString aside = RotatingLog(path).previousPath();
    EXPECT_EQ(linesOfLog(aside).first(), ProtocolTrace::logHeading(TraceNames::InFull));
    const QString tail = traceLogTail(path, 100, TraceNames::LengthOnly).join(u'\n');
    EXPECT_FALSE(tail.contains(QLatin1String("Hall"))) << tail.toStdString();
    EXPECT_TRUE(tail.contains(QLatin1String("name[4]"))) << tail.toStdString();
    EXPECT_TRUE(traceLogTail(path, 100, TraceNames::InFull).join(u'\n').contains("Hall"));
}

// The reply's framing ends an entry, whether its bytes come one by one or together with the
// next entry's.
TEST(ProtocolTrace, RepliesOfKnownLength_EndWithTheirLastByte)
{
    ProtocolTrace trace;
    std::vector<QString> logged;
    trace.setLineSink([&logged](const QString &line) { logged.push_back(line); });
    trace.frame(Dir::Written, "*D");
    for (const char byte : QByteArray("*DRX8\n"))
        trace.frame(Dir::Read, QByteArray(1, byte));
    EXPECT_EQ(logged.size(), 2u) << "the identification ends at its line feed";
    trace.frame(Dir::Written, "*|");
    trace.frame(Dir::Read, "*|\x0e\x01");
    EXPECT_EQ(logged.size(), 4u) << "the infrared reply is four bytes";
    trace.frame(Dir::Written, "*r");
    trace.frame(Dir::Read, QByteArray("*r\x02\x21", 4) + kHall + kGate.first(20));
    EXPECT_EQ(logged.size(), 7u) << "head and first record; the second is not whole yet";
    trace.frame(Dir::Read, kGate.sliced(20));
    EXPECT_EQ(logged.size(), 8u);
    EXPECT_EQ(trace.entries().back().bytes, kGate);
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
    writeStringToPort(port, "*V");
    char reply[7];
    port.read(reply, 7);
    port.removeFrameListener(&trace);
    writeStringToPort(port, "*D");
    EXPECT_EQ(other.seen, "*V*V0122\n*D");
    EXPECT_EQ(trace.entries().size(), 2);
}

} // namespace
