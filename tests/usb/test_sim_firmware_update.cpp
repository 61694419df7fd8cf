// The simulator's firmware update as the program and the flasher see it: "*U" takes the
// application device off the bus, its boot loader arrives, the control socket names the
// target, takes the flashed version and launches the application on a new port.
#include "control_server.h"
#include "control_usb_device.h"
#include "device/serial_ports.h"
#include "device/sim_bus_server.h"
#include "device/usb_hotplug.h"
#include "device_simulator.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{

// Same polling as the bus tests, but with up to 50 steps of 100 ms.
bool waitFor(QSignalSpy &spy, qsizetype count)
{
    for (int i = 0; i < 50 && spy.size() < count; ++i)
        spy.wait(100);
    return spy.size() >= count;
}

// Sends one newline-ended request and returns the first reply line without surrounding whitespace.
// If qWaitFor times out it returns "(no reply)", so a silent server fails the comparison instead
// of stalling the test.
QByteArray request(QLocalSocket &control, const QByteArray &line)
{
    // The server runs on this thread: wait with its events handled.
    control.write(line + '\n');
    control.flush();
    if (!QTest::qWaitFor([&] { return control.canReadLine(); }))
        return "(no reply)";
    return control.readLine().trimmed();
}

void writeToPort(const QString &port, const QByteArray &bytes)
{
    // The simulator's pty is opened the way a program opens a serial port. O_NOCTTY keeps it from
    // becoming the test's controlling terminal. Each call opens, writes once and closes.
    const int fd = ::open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
    ::close(fd);
}

// One device kind pairs the VID/PID text of its application with that of its boot loader. target
// is the name the control socket reports while the boot loader runs.
struct Kind {
    DeviceKind kind;
    const char *application; // VID_1F26&PID_....
    const char *bootloader;  // VID_03EB&PID_....
    const char *target;
};

// TX8 and Repeater8 share one boot-loader PID and one target. RX8 alone has the 128 kB controller
// and its own boot-loader PID.
const Kind kKinds[] = {
    {deRX8, "VID_1F26&PID_8003", "VID_03EB&PID_2FE6", "atxmega128A3U"},
    {deTX8, "VID_1F26&PID_8004", "VID_03EB&PID_2FE5", "atxmega64A3U"},
    {deRepeater8, "VID_1F26&PID_800B", "VID_03EB&PID_2FE5", "atxmega64A3U"},
};

TEST(SimFirmwareUpdate, UpdateRequest_GoesThroughBootloaderAndBackWithTheFlashedVersion)
{
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.target);
        // Each kind gets a fresh directory, so the bus and control socket paths never carry over
        // between iterations.
        QTemporaryDir dir;
        const QString busPath = dir.filePath(QStringLiteral("bus"));
        const QString controlPath = dir.filePath(QStringLiteral("control"));
        // Both variables are set while the notifier and the player are created. They are cleared
        // before the next iteration sets new paths.
        qputenv(SimBusServer::kEnvironmentVariable, busPath.toLocal8Bit());
        qputenv(tksim::ControlServer::kEnvironmentVariable, controlPath.toLocal8Bit());
        UsbHotplug usb;
        QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
        QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);

        tksim::DeviceSimulator simulator(kind.kind);
        const QString firstPort = simulator.start();
        QObject owner;
        tksim::UsbDevicePlayer::play(simulator, busPath, 50, &owner);
        qunsetenv(SimBusServer::kEnvironmentVariable);
        qunsetenv(tksim::ControlServer::kEnvironmentVariable);
        ASSERT_TRUE(waitFor(arrivals, 1));
        const QString application = arrivals[0][1].toString();
        EXPECT_TRUE(application.contains(QLatin1String(kind.application)));
        // The application's arrival maps to the port that start() returned.
        EXPECT_EQ(usb.comPortName(application), firstPort);

        QLocalSocket control;
        control.connectToServer(controlPath);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return control.state() == QLocalSocket::ConnectedState; }));
        EXPECT_EQ(request(control, "target"), "none");
        // Before any update the control socket has no target and refuses launch.
        EXPECT_EQ(request(control, "launch"), "error not in the boot loader");

        // Writing "*U" to the application's port starts the update. The application is removed
        // first, and then its boot loader arrives with no serial port.
        writeToPort(firstPort, "*U");
        ASSERT_TRUE(waitFor(arrivals, 2));
        ASSERT_EQ(removals.size(), 1) << "the application leaves before the boot loader comes";
        EXPECT_EQ(removals[0][1].toString(), application);
        const QString bootloader = arrivals[1][1].toString();
        EXPECT_TRUE(bootloader.contains(QLatin1String(kind.bootloader)));
        EXPECT_TRUE(usb.comPortName(bootloader).isEmpty());

        EXPECT_EQ(request(control, "target"), kind.target);
        // The flasher reports version 1.35 as decimal major and minor. The launch that follows
        // removes the boot loader and brings the application back as a third arrival.
        EXPECT_EQ(request(control, "flashed 1 35"), "ok");
        EXPECT_EQ(request(control, "launch"), "ok");
        ASSERT_TRUE(waitFor(arrivals, 3));
        EXPECT_EQ(removals.size(), 2);
        EXPECT_EQ(removals[1][1].toString(), bootloader);
        const QString newPort = usb.comPortName(arrivals[2][1].toString());
        EXPECT_TRUE(arrivals[2][1].toString().contains(QLatin1String(kind.application)));
        // The relaunched application gets a new pty. Comparing with portPath rather than firstPort
        // still passes when the kernel hands back the same name.
        EXPECT_EQ(newPort, simulator.portPath()) << "a fresh pty (the kernel may reuse the name)";
        EXPECT_EQ(simulator.versionLine(), "0123") << "V1.35";
        // Once the application runs again, the target falls back to none.
        EXPECT_EQ(request(control, "target"), "none");
    }
}

// A device whose application was erased and not written completely has none to run: it
// stays in its boot loader, also across unplugging; a complete write lets it start.
TEST(SimFirmwareUpdate, ErasedApplication_StaysInTheBootloaderUntilWrittenCompletely)
{
    QTemporaryDir dir;
    const QString busPath = dir.filePath(QStringLiteral("bus"));
    // Only the bus variable is set here. This test drives the boot loader through the player's own
    // methods rather than a control socket.
    qputenv(SimBusServer::kEnvironmentVariable, busPath.toLocal8Bit());
    UsbHotplug usb;
    qunsetenv(SimBusServer::kEnvironmentVariable);
    QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
    QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);
    tksim::DeviceSimulator simulator(deTX8);
    simulator.start();
    QObject owner;
    tksim::UsbDevicePlayer *player = tksim::UsbDevicePlayer::play(simulator, busPath, 50, &owner);
    ASSERT_TRUE(waitFor(arrivals, 1));

    writeToPort(simulator.portPath(), "*U");
    ASSERT_TRUE(waitFor(arrivals, 2));
    // erase followed by launch, with no complete write, leaves no application. The device resets
    // into its boot loader again, which gives a third arrival with the boot-loader PID.
    EXPECT_TRUE(player->erase());
    EXPECT_TRUE(player->launch());
    ASSERT_TRUE(waitFor(arrivals, 3)) << "reset into the boot loader again";
    EXPECT_TRUE(arrivals[2][1].toString().contains(QLatin1String("VID_03EB&PID_2FE5")));
    EXPECT_TRUE(player->inBootloader());

    player->unplug();
    // The third removal is the unplugged boot loader. The first two were the application on "*U"
    // and the boot loader on the failed launch.
    ASSERT_TRUE(waitFor(removals, 3));
    EXPECT_EQ(player->target(), "none") << "no flasher reaches an unplugged device";
    player->plugIn();
    ASSERT_TRUE(waitFor(arrivals, 4));
    EXPECT_TRUE(arrivals[3][1].toString().contains(QLatin1String("VID_03EB&PID_2FE5")));

    // flashed marks the write as complete, so this launch starts the application under its own
    // PID, with the flashed version.
    EXPECT_TRUE(player->flashed(1, 35));
    EXPECT_TRUE(player->launch());
    ASSERT_TRUE(waitFor(arrivals, 5));
    EXPECT_TRUE(arrivals[4][1].toString().contains(QLatin1String("VID_1F26&PID_8004")));
    EXPECT_EQ(simulator.versionLine(), "0123");
}

// The control's answers depend only on inBootloader: outside the boot loader it has no target,
// refuses every command and reports NoDevice for transfers. flashed records the version it is
// given.
class StubControl : public tksim::BootloaderControl
{
public:
    bool inBootloader = false;
    // Both stay -1 until flashed is called.
    int major = -1;
    int minor = -1;
    QString target() const override { return inBootloader ? "atxmega64A3U" : "none"; }
    bool erase() override { return inBootloader; }
    bool flashed(int maj, int min) override
    {
        major = maj;
        minor = min;
        return inBootloader;
    }
    bool launch() override { return inBootloader; }
    // Control transfers: an out gives back nothing, an in as many 0x07 bytes as asked for.
    UsbStatus controlOut(quint8, quint16, QByteArrayView) override
    {
        return inBootloader ? UsbStatus::Ok : UsbStatus::NoDevice;
    }
    UsbStatus controlIn(quint8, quint16, int length, QByteArray &received) override
    {
        if (!inBootloader)
            return UsbStatus::NoDevice;
        received = QByteArray(length, '\x07');
        return UsbStatus::Ok;
    }
};

// Each case builds a fresh control and server and calls reply directly, with no socket.
// Surrounding spaces are trimmed, but the verb's case matters. Versions are plain decimal, major 0
// to 15 and minor 0 to 255, so 0x1 and -1 are refused. An out payload is optional, with an even
// number of hex digits. An in reply is "ok" followed by the received bytes in hex, or a bare "ok"
// for length 0. A transfer while not in the boot loader answers "gone". Field values above 255 or
// 65535, and lengths above 4096, are malformed.
TEST(SimControlServer, Requests_GetOneReplyEach)
{
    struct Case {
        bool inBootloader;
        QByteArray request;
        QByteArray reply;
    };
    const Case cases[] = {
        {false, "target", "none"},
        {true, "target", "atxmega64A3U"},
        {true, "  target  ", "atxmega64A3U"},
        {true, "flashed 1 35", "ok"},
        {true, "flashed 15 255", "ok"},
        {false, "flashed 1 35", "error not in the boot loader"},
        {true, "flashed 16 0", "error version out of range"},
        {true, "flashed 1 256", "error version out of range"},
        {true, "flashed -1 3", "error version out of range"},
        {true, "flashed 0x1 3", "error version out of range"},
        {true, "flashed 1", "error unknown request"},
        {true, "erase", "ok"},
        {false, "erase", "error not in the boot loader"},
        {true, "launch", "ok"},
        {false, "launch", "error not in the boot loader"},
        {true, "launch now", "error unknown request"},
        {true, "", "error unknown request"},
        {true, "TARGET", "error unknown request"},
        {true, "out 1 0 0400ff", "ok"},
        {true, "out 1 0", "ok"},
        {false, "out 1 0 0400ff", "gone"},
        {true, "in 3 0 6", "ok 070707070707"},
        {true, "in 3 0 0", "ok"},
        {false, "in 3 0 6", "gone"},
        {true, "out 1 0 04g0", "error malformed transfer"},
        {true, "out 1 0 040", "error malformed transfer"},
        {true, "out 256 0", "error malformed transfer"},
        {true, "in 3 65536 6", "error malformed transfer"},
        {true, "in 3 0", "error malformed transfer"},
        {true, "in 3 0 4097", "error malformed transfer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request.constData());
        StubControl control;
        control.inBootloader = c.inBootloader;
        tksim::ControlServer server(control);
        EXPECT_EQ(server.reply(c.request), c.reply);
    }
}

} // namespace
