// The udev back end of the USB notifier, fed real uevents by umockdev (run under
// umockdev-wrapper). umockdev.h comes first: GLib's headers clash with Qt's otherwise.
#include <umockdev.h>

#include "device/connection.h"
#include "device/serial_ports.h"
#include "device/usb_discovery.h"
#include "device/usb_hotplug.h"
#include "device/usb_port_list.h"
#include "support/memory_com_port.h"
#include "usb_fixtures.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

using namespace usbfixtures;

// The path the udev back end gives the receiver. Its instance field is RX0001, the serial number
// passed to applicationDevice below.
const QString kReceiverPath =
    QStringLiteral(R"(\\?\USB#VID_1F26&PID_8003#RX0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed})");

class UdevWatcherTest : public ::testing::Test
{
protected:
    // Each test gets a fresh testbed, so devices from one test never reach the next.
    void SetUp() override
    {
        m_testbed = umockdev_testbed_new();
        ASSERT_NE(m_testbed, nullptr);
    }
    void TearDown() override { g_object_unref(m_testbed); }

    void add(const QByteArray &description)
    {
        GError *error = nullptr;
        // On failure, umockdev's error message is printed.
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_testbed, description.constData(), &error))
            << (error ? error->message : "");
    }
    // Children first, as the kernel sends them; umockdev's removal itself sends nothing.
    void unplug(std::initializer_list<const char *> syspaths)
    {
        for (const char *syspath : syspaths) {
            umockdev_testbed_uevent(m_testbed, syspath, "remove");
            umockdev_testbed_remove_device(m_testbed, syspath);
        }
    }
    void unplugReceiver()
    {
        // The receiver's tty goes first, then its interface, then the USB device itself.
        unplug({kReceiverTtySyspath, "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0",
                kReceiverSyspath});
    }
    // Waits for the first event, then a little longer so duplicates would show.
    static void settle(QSignalSpy &spy)
    {
        // No wait happens if an event has already come. Otherwise it waits up to 2 s for the
        // first.
        if (spy.isEmpty())
            spy.wait(2000);
        QTest::qWait(100);
    }

    UMockdevTestbed *m_testbed = nullptr;
};

TEST_F(UdevWatcherTest, ReceiverArrivalAndRemoval_CarryItsPathAndPort)
{
    UsbHotplug usb;
    ASSERT_TRUE(usb.watchesUdev());
    QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
    QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);

    add(applicationDevice("8003", "RX0001"));
    settle(arrivals);
    // The USB device and its tty each raise uevents, but only one arrival is expected, and only
    // after the tty is there.
    ASSERT_EQ(arrivals.size(), 1) << "one arrival per device, once its tty is known";
    // Argument 0 is the notifier itself.
    EXPECT_EQ(arrivals[0][0].value<QObject *>(), &usb);
    EXPECT_EQ(arrivals[0][1].toString(), kReceiverPath);
    // The port is the tty's kernel name, without a /dev prefix.
    EXPECT_EQ(usb.comPortName(kReceiverPath), QStringLiteral("ttyACM0"));

    unplugReceiver();
    settle(removals);
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals[0][1].toString(), kReceiverPath);
    // The handler asks after its wait, when the tty is long gone.
    EXPECT_EQ(usb.comPortName(kReceiverPath), QStringLiteral("ttyACM0"));
}

TEST_F(UdevWatcherTest, DeviceWithoutSerialPort_ArrivesOnItsUsbDevice)
{
    struct Case {
        QByteArray description;
        const char *syspath;
        QString path;
    };
    // Both boot loaders and a device of another vendor arrive on their USB device. The instance
    // field is 1-3 or 1-4 here, not a serial number, and no port is mapped.
    const Case cases[] = {
        {bootloader("2fe6"), kBootloaderSyspath,
         QStringLiteral(R"(\\?\USB#VID_03EB&PID_2FE6#1-3#{a5dcbf10-6530-11d2-901f-00c04fb951ed})")},
        {bootloader("2fe5"), kBootloaderSyspath,
         QStringLiteral(R"(\\?\USB#VID_03EB&PID_2FE5#1-3#{a5dcbf10-6530-11d2-901f-00c04fb951ed})")},
        {kMouse, kMouseSyspath,
         QStringLiteral(R"(\\?\USB#VID_046D&PID_C52B#1-4#{a5dcbf10-6530-11d2-901f-00c04fb951ed})")},
    };
    UsbHotplug usb;
    // One notifier serves all the cases, while each case has its own spies, so the counts start
    // from zero. Every device is unplugged before the next is added, which lets both boot-loader
    // cases use the same syspath.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
        QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);
        add(c.description);
        settle(arrivals);
        ASSERT_EQ(arrivals.size(), 1);
        EXPECT_EQ(arrivals[0][1].toString(), c.path);
        EXPECT_TRUE(usb.comPortName(c.path).isEmpty());
        unplug({c.syspath});
        settle(removals);
        ASSERT_EQ(removals.size(), 1);
        EXPECT_EQ(removals[0][1].toString(), c.path);
    }
}

TEST_F(UdevWatcherTest, DevicePresentAtStart_NotAnnouncedButItsRemovalNamesThePort)
{
    add(applicationDevice("8003", "RX0001"));
    UsbHotplug usb;
    QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
    QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);
    // A device present before the notifier started is not announced. The 200 ms gives any wrong
    // arrival time to show.
    QTest::qWait(200);
    EXPECT_TRUE(arrivals.isEmpty());

    unplugReceiver();
    settle(removals);
    ASSERT_EQ(removals.size(), 1);
    EXPECT_EQ(removals[0][1].toString(), kReceiverPath);
    // The removal still names the port, so the notifier must have recorded the devices already
    // present when it started.
    EXPECT_EQ(usb.comPortName(kReceiverPath), QStringLiteral("ttyACM0"));
}

TEST_F(UdevWatcherTest, PresentPorts_FoundByHardwareIdAndListed)
{
    add(applicationDevice("8004", "TX0001"));
    add(kMouse);
    // With nullptr as the notifier, the lists still come from the testbed's devices. The
    // transmitter's tty is found by its prefix, the receiver's prefix finds nothing, and the mouse
    // adds no port.
    EXPECT_EQ(presentPortsByHardwareId(QStringLiteral("USB\\VID_1F26&PID_8004"), nullptr),
              QStringList{QStringLiteral("ttyACM0")});
    EXPECT_TRUE(
        presentPortsByHardwareId(QStringLiteral("USB\\VID_1F26&PID_8003"), nullptr).isEmpty());
    EXPECT_TRUE(presentPortNames(nullptr).contains(QStringLiteral("ttyACM0")));
}

TEST_F(UdevWatcherTest, PluggedReceiver_IsOpenedAndIdentifiedAndOtherVendorsAreIgnored)
{
    // The port itself is in memory: umockdev's tty refuses the output-queue ioctl.
    UsbHotplug usb;
    MemoryComPort port;
    // Answers "*D" with the receiver's identification and "*V" with a version. Any other write
    // gets nothing.
    port.setResponder([](const QByteArray &written) -> QByteArray {
        if (written == "*D")
            return "*DTARVESK MOBIL RX\n";
        return written == "*V" ? "*V0122\n" : "";
    });
    ConnectionHooks connectionHooks;
    DeviceConnection connection(port, connectionHooks);
    PortList ports;
    // The list is seeded with the ports present before the plug, so ttyACM0 counts as new when it
    // appears.
    ports.setEntries(presentPortNames(&usb));
    UsbDiscoveryHooks hooks;
    UsbDiscovery discovery(connection, ports, hooks, PortSources::of(&usb));
    discovery.attach(usb);
    // The spies are connected after discovery.attach. Qt calls directly connected slots in
    // connection order, so once the spy records an arrival, the discovery handler has already run.
    QSignalSpy arrivals(&usb, &UsbHotplug::usbArrived);
    QSignalSpy removals(&usb, &UsbHotplug::usbRemoved);

    add(applicationDevice("8003", "RX0001"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrivals.isEmpty(); }, 3000));
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(port.openedNames(), QStringList{QStringLiteral("ttyACM0")});
    EXPECT_EQ(connection.deviceKind, deRX8);
    EXPECT_EQ(connection.controller, atxmega128A3U);
    EXPECT_EQ(connection.versionLabel(), QStringLiteral("V1.34"));

    add(kMouse);
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals.size() == 2; }, 3000));
    unplug({kMouseSyspath});
    ASSERT_TRUE(QTest::qWaitFor([&] { return removals.size() == 1; }, 3000));
    // The mouse's arrival and removal leave the open receiver and its kind alone.
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(connection.deviceKind, deRX8);

    unplugReceiver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return removals.size() == 2; }, 3000));
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(connection.deviceKind, deNone);
    // The removal's refreshed port list comes from the testbed, which no longer has the tty.
    EXPECT_FALSE(ports.entries().contains(QStringLiteral("ttyACM0")));
}

} // namespace
