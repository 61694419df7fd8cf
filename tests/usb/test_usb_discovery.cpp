// The main window's USB handlers on an in-memory port: which port an arrival opens, what
// deviceKind and controller end as, when the device windows close, what a removal drops, and
// the start-up search. The system port list, the hardware-id search and the port of a
// device path are played by the fixture; the waits are recorded, not slept.
#include "app/tk_error.h"
#include "device/connection.h"
#include "device/usb_discovery.h"
#include "device/usb_port_list.h"
#include "support/memory_com_port.h"

#include <QMap>
#include <gtest/gtest.h>
#include <optional>

namespace
{

QString devicePath(const char *ids)
{
    // Every path shares the fixed instance field and GUID, so only the VID/PID tags vary between
    // devices.
    return QStringLiteral(R"(\\?\USB#%1#instance#{a5dcbf10-6530-11d2-901f-00c04fb951ed})")
        .arg(QLatin1String(ids));
}

const QString kReceiver = devicePath("VID_1F26&PID_8003");
const QString kTransmitter = devicePath("VID_1F26&PID_8004");
const QString kRepeater = devicePath("VID_1F26&PID_800B");
const QString kBootloader64 = devicePath("VID_03EB&PID_2FE5");
const QString kBootloader128 = devicePath("VID_03EB&PID_2FE6");

// Each UI call is recorded as text in calls, in order, so tests can compare exact sequences.
// onCloseDeviceWindows lets a test make that call throw. updateAwaits and updateFails set the
// other answers.
class Hooks : public UsbDiscoveryHooks
{
public:
    QStringList calls;
    std::function<void()> onCloseDeviceWindows;

    void closeDeviceWindows() override
    {
        calls << "closeDeviceWindows";
        if (onCloseDeviceWindows)
            onCloseDeviceWindows();
    }
    void bootloaderArrived(Microcontroller controller, const QString &busPath) override
    {
        // " at busPath" is appended only when busPath is not empty. The arrival tests expect the
        // bare form, so arrivals pass an empty busPath.
        calls << "bootloader " + controllerTargetName(controller) +
                     (busPath.isEmpty() ? QString() : " at " + busPath);
    }
    void bootloaderLeft() override { calls << "bootloader left"; }
    bool updateAwaitsBootloader() const override { return updateAwaits; }
    bool updateAwaits = false;
    void setBusyCursor(bool busy) override { calls << (busy ? "hourglass" : "default cursor"); }
    void checkForProgramUpdate() override
    {
        calls << "checkForProgramUpdate";
        if (updateFails)
            throw TkError(QStringLiteral("no temporary file"));
    }
    bool updateFails = false;
};

// Members are initialised in declaration order, so discovery comes last and everything it is built
// from already exists. The sources read fixture fields at each call, which lets every case change
// them after construction.
class UsbDiscoveryTest : public ::testing::Test
{
protected:
    UsbDiscoveryTest()
    {
        // An empty identification yields a bare "*D" line, which the tests treat as a device that
        // does not answer.
        port.setResponder([this](const QByteArray &written) -> QByteArray {
            if (written == "*D")
                return "*D" + identification + '\n';
            if (written == "*V")
                return "*V0122\n";
            return {};
        });
    }

    PortSources sources()
    {
        // In order: the system port list (which throws when systemPortsFail is set), the
        // hardware-id search (which logs each prefix to searched), the port of a device path
        // (empty when not in portOfPath), the settle wait (recorded, not slept) and the present
        // boot loaders.
        return {
            [this] {
                if (systemPortsFail)
                    throw TkError(QStringLiteral("no port list"));
                return systemPorts;
            },
            [this](const QString &prefix) {
                searched << prefix;
                return byHardwareId.value(prefix);
            },
            [this](const QString &path) { return portOfPath.value(path); },
            [this](std::uint32_t ms) { waits << ms; },
            [this] { return bootloadersPresent; },
        };
    }

    // The port open on name with a recognised device, as after an earlier connection.
    void connectFirst(const QString &name, const QByteArray &id)
    {
        identification = id;
        port.close();
        port.setPortName(name);
        port.open();
        ports.setEntries({name});
        ports.setCurrentIndex(0);
        // calls is cleared so that only the handler's own hook calls are compared.
        hooks.calls.clear();
    }

    MemoryComPort port;
    ConnectionHooks connectionHooks;
    DeviceConnection connection{port, connectionHooks};
    PortList ports;
    Hooks hooks;
    QByteArray identification;
    QStringList systemPorts;
    bool systemPortsFail = false;
    QMap<QString, QStringList> byHardwareId;
    QStringList searched;
    QMap<QString, QString> portOfPath;
    QList<std::uint32_t> waits;
    QStringList bootloadersPresent;
    UsbDiscovery discovery{connection, ports, hooks, sources()};
};

TEST_F(UsbDiscoveryTest, ApplicationArrival_OpensTheNewPortAndSetsDeviceByPid)
{
    struct Case {
        const char *name;
        QString portinfo;
        QStringList listed;
        QStringList system;
        QString ownPort;
        QByteArray identification;
        std::optional<QString> opened;
        DeviceKind device;
        Microcontroller controller;
    };
    // The port opened is one that is in the system list but not already listed, compared without
    // regard to case. When several are new, the device's own port wins if it is among them.
    // Otherwise the first in string order wins, so COM10 sorts before COM3. Kind and controller
    // always follow the PID.
    const Case cases[] = {
        {"transmitter, COM5 newly present",
         kTransmitter,
         {"COM1"},
         {"COM1", "COM5"},
         {},
         "TARVESK MOBIL TX",
         "COM5",
         deTX8,
         atxmega64A3U},
        {"several new: the first in sorted order",
         kReceiver,
         {},
         {"COM1", "COM10", "COM3"},
         {},
         "TARVESK MOBIL RX",
         "COM1",
         deRX8,
         atxmega128A3U},
        {"several new: the device's own port wins",
         kReceiver,
         {},
         {"COM1", "COM10", "COM3"},
         "COM3",
         "TARVESK MOBIL RX",
         "COM3",
         deRX8,
         atxmega128A3U},
        {"own port known but not new: first new",
         kReceiver,
         {"COM3"},
         {"COM1", "COM3"},
         "COM3",
         "TARVESK MOBIL RX",
         "COM1",
         deRX8,
         atxmega128A3U},
        {"new port compared without regard to case",
         kReceiver,
         {"com1"},
         {"COM1", "COM2"},
         {},
         "TARVESK MOBIL RX",
         "COM2",
         deRX8,
         atxmega128A3U},
        {"lower-case hex digits after upper-case tags",
         devicePath("VID_1f26&PID_800b"),
         {"COM1"},
         {"COM1", "COM7"},
         {},
         "TARVESK MOBIL REPEATER",
         "COM7",
         deRepeater8,
         atxmega64A3U},
        {"repeater: Controller from the PID, not the identification",
         kRepeater,
         {},
         {"COM4"},
         {},
         "TARVESK MOBIL REPEATER",
         "COM4",
         deRepeater8,
         atxmega64A3U},
        {"no port new: nothing opened, still set by PID",
         kReceiver,
         {"COM1", "COM5"},
         {"COM1", "COM5"},
         {},
         "TARVESK MOBIL RX",
         std::nullopt,
         deRX8,
         atxmega128A3U},
        {"device that does not answer: set by PID",
         kTransmitter,
         {},
         {"COM2"},
         {},
         "",
         "COM2",
         deTX8,
         atxmega64A3U},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port.close();
        // openedNames grows across cases, so only the names opened during this case are compared.
        const QStringList openedBefore = port.openedNames();
        connection.deviceKind = deNone;
        connection.controller = nocontroller;
        ports.setEntries(c.listed);
        systemPorts = c.system;
        portOfPath = {{c.portinfo, c.ownPort}};
        identification = c.identification;
        waits.clear();

        // The handlers are called directly, with no notifier, so the sender is null.
        discovery.onUsbArrival(nullptr, c.portinfo);

        EXPECT_EQ(waits, QList<std::uint32_t>{UsbDiscovery::kArrivalSettleMs});
        // After any handled arrival, the list equals the system list.
        EXPECT_EQ(ports.entries(), c.system);
        const QStringList opened = port.openedNames().mid(openedBefore.size());
        if (c.opened) {
            EXPECT_EQ(opened, QStringList{*c.opened});
            EXPECT_TRUE(port.connected());
            EXPECT_EQ(ports.currentText(), *c.opened);
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_FALSE(port.connected());
        }
        EXPECT_EQ(connection.deviceKind, c.device);
        EXPECT_EQ(connection.controller, c.controller);
    }
}

TEST_F(UsbDiscoveryTest, UnknownNotification_ChangesNothing)
{
    // Lower-case tags, a port record's bare text, another vendor, unknown application or
    // boot-loader PIDs, and a truncated PID are all ignored. Lower-case hex digits after
    // upper-case tags are still accepted. None of these records a wait, calls a hook or touches
    // the open port.
    const QString cases[] = {
        QStringLiteral(
            R"(\\?\usb#vid_1f26&pid_8003#instance#{a5dcbf10-6530-11d2-901f-00c04fb951ed})"),
        QStringLiteral("COM5"), // a port record's text
        devicePath("VID_046D&PID_C52B"),
        devicePath("VID_1F26&PID_8005"),
        devicePath("VID_03EB&PID_2FE7"),
        devicePath("VID_1F26&PID_80"),
    };
    connectFirst("COM1", "TARVESK MOBIL RX");
    systemPorts = {"COM1", "COM5"};
    for (const QString &portinfo : cases) {
        SCOPED_TRACE(portinfo.toStdString());
        discovery.onUsbArrival(nullptr, portinfo);
        EXPECT_TRUE(waits.isEmpty());
        EXPECT_TRUE(hooks.calls.isEmpty());
        EXPECT_TRUE(port.connected());
        EXPECT_EQ(ports.entries(), QStringList{"COM1"});
        EXPECT_EQ(connection.deviceKind, deRX8);
    }
}

TEST_F(UsbDiscoveryTest, Arrival_ClosesTheOpenPortFirstAndRestoresTheCursor)
{
    connectFirst("COM1", "TARVESK MOBIL TX");
    systemPorts = {"COM1", "COM2"};
    identification = "TARVESK MOBIL REPEATER";
    discovery.onUsbArrival(nullptr, kRepeater);
    // COM1 is closed before COM2 is opened. The busy cursor is the first hook call and the default
    // cursor the last.
    EXPECT_EQ(port.openedNames(), (QStringList{"COM1", "COM2"}));
    EXPECT_EQ(hooks.calls.first(), "hourglass");
    EXPECT_EQ(hooks.calls.last(), "default cursor");
    EXPECT_TRUE(hooks.calls.contains("closeDeviceWindows"))
        << "the PID's atxmega64A3U replaces the identification's atxmega128A3U";

    hooks.calls.clear();
    systemPortsFail = true;
    // When the system list throws, the error reaches the caller, yet the cursor is still restored.
    EXPECT_THROW(discovery.onUsbArrival(nullptr, kReceiver), TkError);
    EXPECT_EQ(hooks.calls, (QStringList{"hourglass", "default cursor"}));
}

TEST_F(UsbDiscoveryTest, BootloaderArrival_ClosesDeviceWindowsOnlyWhenControllerChanges)
{
    struct Case {
        QString portinfo;
        Microcontroller before;
        bool updateAwaits; // an update waits for this boot loader: its windows stay
        bool windowsClosed;
        Microcontroller after;
    };
    // The boot-loader PID sets the controller: 2FE6 gives atxmega128A3U and 2FE5 gives
    // atxmega64A3U. Windows close only when the controller changes, including from nocontroller,
    // and not while an update waits for this boot loader. No settle wait happens, and the serial
    // port stays open.
    const Case cases[] = {
        {kBootloader128, atxmega128A3U, false, false, atxmega128A3U},
        {kBootloader64, atxmega128A3U, false, true, atxmega64A3U},
        {kBootloader64, atxmega64A3U, false, false, atxmega64A3U},
        {kBootloader128, nocontroller, false, true, atxmega128A3U},
        {kBootloader64, atxmega128A3U, true, false, atxmega64A3U},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.portinfo.toStdString());
        connectFirst("COM1", "TARVESK MOBIL RX");
        connection.controller = c.before;
        hooks.updateAwaits = c.updateAwaits;
        discovery.onUsbArrival(nullptr, c.portinfo);
        EXPECT_EQ(hooks.calls.contains("closeDeviceWindows"), c.windowsClosed);
        EXPECT_EQ(hooks.calls.last(), "bootloader " + controllerTargetName(c.after));
        EXPECT_EQ(connection.controller, c.after);
        EXPECT_EQ(connection.deviceKind, deBootloader);
        EXPECT_EQ(connection.pictures(), DevicePictures::none());
        EXPECT_TRUE(port.connected()) << "the serial port is not touched";
        EXPECT_TRUE(waits.isEmpty());
    }
}

TEST_F(UsbDiscoveryTest, Removal_ClosesThePortOnlyWhenItIsTheOpenOne)
{
    struct Case {
        const char *name;
        QString portinfo;
        QString removedPort;
        bool handled;
        bool portClosed;
    };
    // A removal closes the port only when its port equals the open name exactly, so com1 leaves
    // COM1 open. Every handled removal clears the device state, closes the windows and refreshes
    // the list, even when the port stays open. Unhandled text still gets the settle wait.
    const Case cases[] = {
        {"the open device", kReceiver, "COM1", true, true},
        {"another device of ours", kTransmitter, "COM4", true, false},
        {"port name differs in case only", kReceiver, "com1", true, false},
        {"port unknown", kReceiver, "", true, false},
        {"port record text: only the wait", QStringLiteral("COM1"), "COM1", false, false},
        {"lower-case tags: only the wait", devicePath("vid_1f26&pid_8003"), "COM1", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connectFirst("COM1", "TARVESK MOBIL RX");
        connection.setDeviceLabel(QStringLiteral("TARVESK MOBIL RX"));
        portOfPath = {{c.portinfo, c.removedPort}};
        systemPorts = {"COM1", "COM9"};
        waits.clear();

        discovery.onUsbRemoval(nullptr, c.portinfo);

        EXPECT_EQ(waits, QList<std::uint32_t>{UsbDiscovery::kRemovalSettleMs});
        EXPECT_EQ(port.connected(), !c.portClosed);
        if (c.handled) {
            EXPECT_EQ(connection.deviceKind, deNone);
            EXPECT_EQ(connection.controller, nocontroller);
            EXPECT_EQ(connection.pictures(), DevicePictures::closedPort());
            EXPECT_TRUE(connection.deviceLabel().isEmpty());
            EXPECT_EQ(hooks.calls, QStringList{"closeDeviceWindows"});
            EXPECT_EQ(ports.entries(), systemPorts);
        } else {
            EXPECT_EQ(connection.deviceKind, deRX8);
            EXPECT_TRUE(hooks.calls.isEmpty());
            EXPECT_EQ(ports.entries(), QStringList{"COM1"});
        }
    }
}

TEST_F(UsbDiscoveryTest, BootloaderRemoval_NoDeviceAndTheWindowsTold)
{
    connectFirst("COM1", "TARVESK MOBIL RX");
    discovery.onUsbArrival(nullptr, kBootloader128);
    hooks.calls.clear();
    waits.clear();
    // A boot loader's removal calls bootloaderLeft alone, not closeDeviceWindows.
    discovery.onUsbRemoval(nullptr, kBootloader128);
    EXPECT_EQ(waits, QList<std::uint32_t>{UsbDiscovery::kRemovalSettleMs});
    EXPECT_EQ(hooks.calls, QStringList{"bootloader left"});
    EXPECT_EQ(connection.deviceKind, deNone);
    EXPECT_EQ(connection.pictures(), DevicePictures::closedPort());
    EXPECT_TRUE(port.connected()) << "the serial port is not touched";
}

TEST_F(UsbDiscoveryTest, RemovalError_IsDroppedAndThePortListStillRefreshed)
{
    connectFirst("COM1", "TARVESK MOBIL RX");
    hooks.onCloseDeviceWindows = [] { throw TkError(QStringLiteral("window refused")); };
    systemPorts = {"COM2"};
    // onUsbRemoval swallows the exception from closeDeviceWindows, and the port list is still
    // replaced by the system ports.
    EXPECT_NO_THROW(discovery.onUsbRemoval(nullptr, kTransmitter));
    EXPECT_EQ(ports.entries(), QStringList{"COM2"});
}

TEST_F(UsbDiscoveryTest, StartupSearch_TakesTheFirstKindFoundAndConnectsItsFirstPort)
{
    struct Case {
        const char *name;
        QMap<QString, QStringList> found;
        QStringList expectedList;
        QStringList searched;
        QByteArray identification;
        Microcontroller controller;
    };
    const QString rx = "USB\\VID_1F26&PID_8003", tx = "USB\\VID_1F26&PID_8004",
                  rp = "USB\\VID_1F26&PID_800B";
    // The prefixes are searched in the order receiver, transmitter, repeater, stopping at the
    // first that finds ports. The list becomes those ports, and only the first is opened and
    // selected. For the repeater the controller comes from the identification, unlike on arrival
    // where the PID decides. When nothing is found, the list and current text end empty.
    const Case cases[] = {
        {"receiver and transmitter: only the receiver",
         {{rx, {"ttyACM1"}}, {tx, {"ttyACM0"}}},
         {"ttyACM1"},
         {rx},
         "TARVESK MOBIL RX",
         atxmega128A3U},
        {"transmitter only",
         {{tx, {"ttyACM0", "ttyACM2"}}},
         {"ttyACM0", "ttyACM2"},
         {rx, tx},
         "TARVESK MOBIL TX",
         atxmega64A3U},
        {"repeater keeps the identification's controller",
         {{rp, {"/dev/pts/4"}}},
         {"/dev/pts/4"},
         {rx, tx, rp},
         "TARVESK MOBIL REPEATER",
         atxmega128A3U},
        {"nothing: the list ends empty", {}, {}, {rx, tx, rp}, "", nocontroller},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port.close();
        const qsizetype openedBefore = port.openedNames().size();
        ports.setEntries({"COM1", "ttyS0"});
        byHardwareId = c.found;
        searched.clear();
        hooks.calls.clear();
        identification = c.identification;
        discovery.onStartupTimeout();

        EXPECT_EQ(hooks.calls, QStringList{"checkForProgramUpdate"});
        EXPECT_EQ(searched, c.searched);
        EXPECT_EQ(ports.entries(), c.expectedList);
        const QStringList opened = port.openedNames().mid(openedBefore);
        EXPECT_EQ(opened, c.expectedList.mid(0, 1));
        EXPECT_EQ(ports.currentText(), c.expectedList.value(0));
        EXPECT_EQ(connection.controller, c.controller);
    }
}

TEST_F(UsbDiscoveryTest, StartupSearch_ConnectsEvenWhenTheUpdateCheckFails)
{
    identification = "TARVESK MOBIL RX";
    byHardwareId = {{"USB\\VID_1F26&PID_8003", {"ttyACM0"}}};
    hooks.updateFails = true;
    // The failed update check still throws, but the port has been opened and identified by then.
    EXPECT_THROW(discovery.onStartupTimeout(), TkError);
    EXPECT_EQ(port.openedNames(), QStringList{"ttyACM0"});
    EXPECT_EQ(connection.deviceKind, deRX8);
}

// A device left in its boot loader (power cut, unplugged during a write) raises no arrival
// when the program starts after it.
TEST_F(UsbDiscoveryTest, StartupSearch_NoApplicationButABootloader_HandledAsItsArrival)
{
    port.close();
    bootloadersPresent = {kBootloader64};
    hooks.calls.clear();
    // With no application port found, the present boot loader is handled like an arrival, and its
    // target is reported to the hooks.
    discovery.onStartupTimeout();
    EXPECT_EQ(hooks.calls.last(), "bootloader atxmega64A3U");
    EXPECT_EQ(connection.deviceKind, deBootloader);
    EXPECT_EQ(connection.controller, atxmega64A3U);

    // An application device found as well is the one connected.
    byHardwareId = {{"USB\\VID_1F26&PID_8004", {"COM7"}}};
    identification = "TARVESK MOBIL TX";
    hooks.calls.clear();
    discovery.onStartupTimeout();
    // Once an application port is found, the boot loader is not reported.
    EXPECT_FALSE(hooks.calls.join(',').contains("bootloader"));
    EXPECT_EQ(connection.deviceKind, deTX8);
}

TEST_F(UsbDiscoveryTest, StartupSearch_SkippedWhileThePortIsOpen)
{
    connectFirst("COM1", "TARVESK MOBIL RX");
    byHardwareId = {{"USB\\VID_1F26&PID_8004", {"COM7"}}};
    // While the port is open, only the update check runs. There is no search, and the list and the
    // port are left as they were.
    discovery.onStartupTimeout();
    EXPECT_EQ(hooks.calls, QStringList{"checkForProgramUpdate"});
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_EQ(ports.entries(), QStringList{"COM1"});
    EXPECT_EQ(port.openedNames(), QStringList{"COM1"});
}

} // namespace
