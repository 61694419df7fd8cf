// The simulated USB bus: a simulator's announcements reach the notifier as the same events,
// with the same device-path text, that udev's devices produce.
#include "app/tk_error.h"
#include "bus_client.h"
#include "device/serial_ports.h"
#include "device/sim_bus_server.h"
#include "device/usb_hotplug.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace
{

const QString kGuid = QStringLiteral("{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

class SimBusTest : public ::testing::Test
{
protected:
    // The local-socket name shared by the notifier's bus server and every client; it lies inside
    // m_dir, so each test has its own bus and it disappears with the fixture.
    QString busPath() const { return m_dir.filePath(QStringLiteral("bus")); }

    // The variable is set only while the notifier is being constructed and is cleared straight
    // after. Later notifiers and tests therefore never see this test's bus path.
    std::unique_ptr<UsbHotplug> startNotifier()
    {
        qputenv(SimBusServer::kEnvironmentVariable, busPath().toLocal8Bit());
        auto usb = std::make_unique<UsbHotplug>();
        qunsetenv(SimBusServer::kEnvironmentVariable);
        return usb;
    }

    // Polls in steps of up to 100 ms, at most 40 times (about 4 s). Each step rechecks the count,
    // because spy.wait returns as soon as any one signal comes. The result is true once the spy
    // holds at least count signals.
    static bool waitFor(QSignalSpy &spy, qsizetype count)
    {
        for (int i = 0; i < 40 && spy.size() < count; ++i)
            spy.wait(100);
        return spy.size() >= count;
    }

    QTemporaryDir m_dir;
};

TEST_F(SimBusTest, AddAndRemoveLines_ArriveWithTheUdevStyleTextAndPort)
{
    auto usb = startNotifier();
    QSignalSpy arrivals(usb.get(), &UsbHotplug::usbArrived);
    QSignalSpy removals(usb.get(), &UsbHotplug::usbRemoved);
    tksim::BusClient client(busPath());
    const QString port = QStringLiteral("/dev/pts/7");
    // The expected text for port /dev/pts/7. The port appears in the instance field as
    // SIM_dev_pts_7, with its slashes turned into underscores, and kGuid follows as with every
    // device path.
    const QString path = QStringLiteral(R"(\\?\USB#VID_1F26&PID_8003#SIM_dev_pts_7#)") + kGuid;

    client.add(0x1F26, 0x8003, port);
    ASSERT_TRUE(waitFor(arrivals, 1));
    // Argument 1 of each signal is the device-path text. Argument 0 is the sender.
    EXPECT_EQ(arrivals[0][1].toString(), path);
    EXPECT_EQ(hexValueAfter(QStringLiteral("PID_"), path), 0x8003);
    EXPECT_EQ(usb->comPortName(path), port);
    EXPECT_TRUE(presentPortNames(usb.get()).contains(port));
    // The search prefix uses a backslash after USB, unlike the '#' inside device paths, and it
    // yields exactly the announced port.
    EXPECT_EQ(presentPortsByHardwareId(QStringLiteral("USB\\VID_1F26&PID_8003"), usb.get()),
              QStringList{port});

    client.remove(0x1F26, 0x8003, port);
    ASSERT_TRUE(waitFor(removals, 1));
    EXPECT_EQ(removals[0][1].toString(), path);
    // The path-to-port mapping outlives the removal, so a removal handler that asks after its
    // settle wait still gets the port. The present-port list drops it at once.
    EXPECT_EQ(usb->comPortName(path), port) << "still known after the removal";
    EXPECT_FALSE(presentPortNames(usb.get()).contains(port));

    // An empty port announces a device without a serial port, as a boot loader is. Only the start
    // of its path is fixed, and it maps to no port.
    client.add(0x03EB, 0x2FE6, QString());
    ASSERT_TRUE(waitFor(arrivals, 2));
    const QString bootloader = arrivals[1][1].toString();
    EXPECT_TRUE(bootloader.startsWith(QStringLiteral(R"(\\?\USB#VID_03EB&PID_2FE6#)")));
    EXPECT_TRUE(usb->comPortName(bootloader).isEmpty());
}

TEST_F(SimBusTest, SystemPortList_HoldsAnnouncedPortsSortedWithoutRegardToCase)
{
    auto usb = startNotifier();
    QSignalSpy arrivals(usb.get(), &UsbHotplug::usbArrived);
    tksim::BusClient client(busPath());
    // The ports are added as b, A, C. The expected order A, b, C shows the list is sorted without
    // regard to case. mid(a, 3) also requires that no other system port sorts between them.
    client.add(0x1F26, 0x8004, QStringLiteral("/tmp/b"));
    client.add(0x1F26, 0x8003, QStringLiteral("/tmp/A"));
    client.add(0x1F26, 0x800B, QStringLiteral("/tmp/C"));
    ASSERT_TRUE(waitFor(arrivals, 3));
    const QStringList ports = presentPortNames(usb.get());
    const qsizetype a = ports.indexOf(QStringLiteral("/tmp/A"));
    EXPECT_EQ(ports.mid(a, 3), (QStringList{"/tmp/A", "/tmp/b", "/tmp/C"}));
}

TEST_F(SimBusTest, ClientStartedFirst_AnnouncesOnceTheProgramListens)
{
    tksim::BusClient client(busPath());
    client.add(0x1F26, 0x8004, QStringLiteral("/dev/pts/9"));
    // Three retry periods pass with no server listening. The client must still be retrying, and it
    // must replay its add once the notifier's server appears.
    QTest::qWait(3 * tksim::BusClient::kRetryMs);
    auto usb = startNotifier();
    QSignalSpy arrivals(usb.get(), &UsbHotplug::usbArrived);
    ASSERT_TRUE(waitFor(arrivals, 1));
    EXPECT_TRUE(arrivals[0][1].toString().contains(QStringLiteral("VID_1F26&PID_8004")));
}

TEST_F(SimBusTest, ClientGone_ItsDevicesAreRemoved)
{
    auto usb = startNotifier();
    QSignalSpy arrivals(usb.get(), &UsbHotplug::usbArrived);
    QSignalSpy removals(usb.get(), &UsbHotplug::usbRemoved);
    auto client = std::make_unique<tksim::BusClient>(busPath());
    client->add(0x1F26, 0x8003, QStringLiteral("/dev/pts/3"));
    ASSERT_TRUE(waitFor(arrivals, 1));
    // Destroying the client closes its connection. The server then removes that client's device
    // under the same path it arrived with, and forgets it.
    client.reset();
    ASSERT_TRUE(waitFor(removals, 1));
    EXPECT_EQ(removals[0][1].toString(), arrivals[0][1].toString());
    EXPECT_TRUE(usb->simulatedDevices().isEmpty());
}

TEST_F(SimBusTest, MalformedLines_AreSkippedAndEndlessLinesDropTheClient)
{
    auto usb = startNotifier();
    QSignalSpy arrivals(usb.get(), &UsbHotplug::usbArrived);
    QSignalSpy removals(usb.get(), &UsbHotplug::usbRemoved);
    QLocalSocket raw;
    raw.connectToServer(busPath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.state() == QLocalSocket::ConnectedState; }));
    // Each line is rejected for one reason: the port is missing, G is not a hex digit, plug is not
    // a verb, the PID has five or three digits, the device was never added, or the line is empty.
    // None may produce an event.
    const char *const badLines[] = {
        "add 1F26 8003\n",
        "add 1F2G 8003 /dev/x\n",
        "plug 1F26 8003 /dev/x\n",
        "add 1F26 80031 /dev/x\n",
        "add 1F26 800 /dev/x\n",
        "remove 1F26 8003 /dev/never\n",
        "\n",
    };
    for (const char *line : badLines)
        raw.write(line);
    // Lower-case hex digits are accepted and come back upper-case in the path.
    raw.write("add 1f26 8003 /dev/good\n");
    raw.flush();
    ASSERT_TRUE(waitFor(arrivals, 1));
    // The extra 100 ms would let a wrongly accepted bad line show up as a second arrival.
    QTest::qWait(100);
    EXPECT_EQ(arrivals.size(), 1);
    EXPECT_TRUE(arrivals[0][1].toString().contains(QStringLiteral("VID_1F26&PID_8003")));
    EXPECT_TRUE(removals.isEmpty());

    // A line longer than kMaxLineLength that has no newline makes the server drop the client. The
    // one good device goes with it.
    raw.write(QByteArray(SimBusServer::kMaxLineLength + 10, 'x'));
    raw.flush();
    EXPECT_TRUE(QTest::qWaitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
    ASSERT_TRUE(waitFor(removals, 1)) << "a dropped client's devices leave with it";
}

TEST_F(SimBusTest, HandlerError_ReachesTheErrorReportNotTheEventLoop)
{
    auto usb = startNotifier();
    // The slot throws from inside the arrival's emission. The test expects the message to come
    // back as argument 0 of handlerFailed instead of leaving the event loop.
    QObject::connect(usb.get(), &UsbHotplug::usbArrived,
                     [] { throw TkError(QStringLiteral("handler failed")); });
    QSignalSpy failures(usb.get(), &UsbHotplug::handlerFailed);
    tksim::BusClient client(busPath());
    client.add(0x1F26, 0x8003, QStringLiteral("/dev/pts/8"));
    ASSERT_TRUE(waitFor(failures, 1));
    EXPECT_EQ(failures[0][0].toString(), QStringLiteral("handler failed"));
}

} // namespace
