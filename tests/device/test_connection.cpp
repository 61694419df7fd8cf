/*
 * Checks how DeviceConnection identifies a device when its port opens, against a simulated device
 * on a pty and against the in-memory port. Opening the port runs the identification before open()
 * returns, because the connection listens to afterOpen. The identification writes "*D" and then
 * "*V" and reads a reply to each. The reply text sets the kind, controller and pictures, and the
 * four-digit version line sets the label. It then calls the hooks, and on close it resets
 * everything. Fault cases cover stale bytes, lines that do not end, bad or missing version
 * replies, hang-ups and the timed reconnection after version 0.
 */
#include "app/tk_error.h"
#include "recording_hooks.h"
#include "sim_fixture.h"
#include "support/memory_com_port.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// The members are declared in an order that matters. The references bind into device, and
// connection is built last from port and hooks, so device must come first. The kind defaults to a
// receiver, and subclasses pass another.
class ConnectionTest : public ::testing::Test
{
protected:
    explicit ConnectionTest(DeviceKind kind = deRX8) : device(kind) {}

    SimulatedPort device;
    ComPort &port = device.port;
    tksim::DeviceSimulator &sim = device.sim;
    RecordingHooks hooks;
    DeviceConnection connection{port, hooks};
};

// One row gives the text the simulator answers to "*D" and the hex digits it answers to "*V",
// followed by what the connection should derive from them.
struct Recognition {
    const char *identification;
    const char *version;
    DeviceKind device;
    Microcontroller controller;
    DevicePictures pictures;
    const char *versionLabel;
};

class RecognitionTest : public ConnectionTest, public ::testing::WithParamInterface<Recognition>
{
};

// All results are checked right after open(), since the identification has already finished by
// then. That is also why progress is hidden and communicating is false again.
TEST_P(RecognitionTest, Identification_SetsKindControllerPicturesAndVersion)
{
    const Recognition &c = GetParam();
    sim.setIdentification(c.identification);
    sim.setVersionLine(c.version);
    port.open();
    EXPECT_EQ(connection.deviceKind, c.device);
    EXPECT_EQ(connection.controller, c.controller);
    EXPECT_EQ(connection.pictures(), c.pictures);
    EXPECT_EQ(connection.versionLabel(), c.versionLabel);
    EXPECT_EQ(connection.deviceLabel(), QString(c.identification));
    EXPECT_EQ(connection.deviceIdentification, QByteArray(c.identification));
    EXPECT_TRUE(port.connected());
    EXPECT_FALSE(connection.progressVisible());
    EXPECT_FALSE(connection.communicating);
}

// Each picture set switches one picture on and the off picture off, while kOff keeps the defaults.
constexpr DevicePictures kTx{.tx = true, .off = false};
constexpr DevicePictures kRx{.rx = true, .off = false};
constexpr DevicePictures kNewRx{.newRx = true, .off = false};
constexpr DevicePictures kRepeater{.repeater = true, .off = false};
constexpr DevicePictures kOff{};

// The version digits are two hex bytes, so "0122" gives 0x01 and 0x22, which is V1.34, and "02ff"
// gives V2.255. Matching ignores case, as the mixed-case first row shows. 0121 against 0122
// separates the old receiver pictures from the new ones. Unknown text still gets its version read.
INSTANTIATE_TEST_SUITE_P(
    Texts, RecognitionTest,
    ::testing::Values(
        Recognition{"tArVeSk mObIl Rx8", "0122", deRX8, atxmega128A3U, kNewRx, "V1.34"},
        Recognition{"Tarvesk Mobil RX8", "0121", deRX8, atxmega128A3U, kRx, "V1.33"},
        Recognition{"TARVESK MOBIL RX / TARVESK MOBIL TX", "0122", deTX8, atxmega64A3U, kTx,
                    "V1.34"},
        Recognition{"Tarvesk Mobil Repeater RP8", "02ff", deRepeater8, atxmega128A3U, kRepeater,
                    "V2.255"},
        Recognition{"Some other gadget", "0122", deNone, nocontroller, kOff, "V1.34"}));

// The simulator must see "*D" before "*V". A receiver asks the catalogue under its prefix without
// reading infrared, and whether a firmware update is enabled follows the catalogue's answer.
TEST_F(ConnectionTest, Receiver_SendsIdentificationThenVersionAndAsksCatalogue)
{
    hooks.updateAvailable = true;
    port.open();
    ASSERT_TRUE(sim.waitForReceived(4, 1000));
    EXPECT_EQ(sim.received(), "*D*V");
    EXPECT_EQ(hooks.calls, QStringList({"catalogue RX8", "refresh"}));
    EXPECT_TRUE(connection.firmwareUpdateEnabled());
}

TEST_F(ConnectionTest, StaleByteBeforeIdentification_IsDiscarded)
{
    // This detaches the connection so that open() does not identify. A stray byte can then wait in
    // the input before the identification is started by hand, and it must not spoil the reply.
    QObject::disconnect(&port, &ComPort::afterOpen, &connection, nullptr);
    port.open();
    sim.injectBytes("Z");
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.inputCount() == 1; }, 2000));
    connection.identifyOpenedPort();
    EXPECT_EQ(connection.deviceKind, deRX8);
    EXPECT_EQ(connection.versionLabel(), "V1.34");
}

// 18 characters of name plus 42 filler make 60, and the stored text keeps only the first 49. The
// kind is still recognised from that head.
TEST_F(ConnectionTest, IdentificationLineWithoutEnd_StopsAt49AndVersionStillReads)
{
    // 60 characters and no LF: what is left of the line is cleared before "*V".
    const QByteArray text = "Tarvesk Mobil RX8 " + QByteArray(42, 'x');
    sim.setIdentification(text);
    sim.setFault('D', {tksim::Fault::NoLineFeed});
    port.open();
    EXPECT_EQ(connection.deviceIdentification, text.left(49));
    EXPECT_EQ(connection.deviceKind, deRX8);
    EXPECT_EQ(connection.versionLabel(), "V1.34");
}

// The reply bytes are decoded as Windows-1252. Decoding them as Latin-1 would give control
// characters instead.
TEST_F(ConnectionTest, IdentificationText_IsShownInTheRecordsCodePage)
{
    // 0x80 and 0x96 are the euro sign and the en dash in Windows-1252, controls in Latin-1.
    sim.setIdentification("Tarvesk Mobil RX8 \x96 5\x80");
    port.open();
    EXPECT_EQ(connection.deviceLabel(), QString::fromUtf8("Tarvesk Mobil RX8 \u2013 5\u20AC"));
}

struct BadVersion {
    const char *line;
    const char *why;
};

class BadVersionTest : public ConnectionTest, public ::testing::WithParamInterface<BadVersion>
{
};

// A malformed version line leaves the port open but shows "not connected" and an empty device
// label. The kind from the text stays, and versionMajor stays 0.
TEST_P(BadVersionTest, BadLine_NotConnectedPortOpenKindStillShown)
{
    sim.setVersionLine(GetParam().line);
    port.open();
    EXPECT_TRUE(port.connected()) << GetParam().why;
    EXPECT_EQ(connection.versionLabel(), "not connected");
    EXPECT_EQ(connection.deviceLabel(), "");
    EXPECT_EQ(connection.deviceKind, deRX8);
    EXPECT_EQ(connection.versionMajor, 0) << "the version fields keep their last values";
    EXPECT_FALSE(connection.progressVisible());
}

INSTANTIATE_TEST_SUITE_P(Lines, BadVersionTest,
                         ::testing::Values(BadVersion{"0G22", "no hexadecimal digit"},
                                           BadVersion{"012Z", "no hexadecimal digit at the end"},
                                           BadVersion{"01", "shorter than four characters"},
                                           BadVersion{"", "empty line"}));

// A reply that starts with the wrong head closes the port. The kind taken from the identification
// text is kept anyway.
TEST_F(ConnectionTest, VersionHeadWrong_ClosesPortRecognisesText)
{
    sim.setFault('V', {tksim::Fault::WrongHead});
    port.open();
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(connection.deviceKind, deRX8) << "the text read counts although the port closed";
    EXPECT_EQ(connection.versionLabel(), "not connected");
}

// With communicating already set, identifyOpenedPort only empties the text and shows progress.
// Nothing reaches the device within 200 ms.
TEST_F(ConnectionTest, SecondAfterOpenDuringIdentification_OnlyClearsTextAndShowsBusy)
{
    port.open();
    sim.clearReceived();
    connection.communicating = true;
    connection.deviceIdentification = "old";
    connection.identifyOpenedPort();
    EXPECT_TRUE(connection.deviceIdentification.isEmpty());
    EXPECT_TRUE(connection.progressVisible());
    EXPECT_EQ(connection.deviceKind, deRX8);
    EXPECT_FALSE(sim.waitForReceived(1, 200));
}

// The simulator hangs up after 6 bytes of the "*D" reply. The connection has to give up in well
// under the read timeouts, and it leaves the kind at none because no text counted.
TEST_F(ConnectionTest, HangUpInMiddleOfIdentification_ClosesPortWithoutSpinning)
{
    sim.setFault('D', {tksim::Fault::HangUp, 6});
    const qint64 ms = elapsedMs([&] { port.open(); });
    EXPECT_LT(ms, 1500);
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(connection.versionLabel(), "not connected");
    EXPECT_EQ(connection.deviceKind, deNone);
}

// Closing clears every derived field. The hooks run in the order clear files, page texts, refresh.
TEST_F(ConnectionTest, Close_ResetsToNoDevice)
{
    port.open();
    hooks.calls.clear();
    port.close();
    EXPECT_EQ(connection.deviceKind, deNone);
    EXPECT_EQ(connection.controller, nocontroller);
    EXPECT_EQ(connection.pictures(), DevicePictures::closedPort());
    EXPECT_EQ(connection.versionLabel(), "not connected");
    EXPECT_EQ(connection.deviceLabel(), "");
    EXPECT_FALSE(connection.firmwareUpdateEnabled());
    EXPECT_EQ(hooks.calls, QStringList({"clear files", "page texts", "refresh"}));
}

class TransmitterConnectionTest : public ConnectionTest
{
protected:
    TransmitterConnectionTest() : ConnectionTest(deTX8) {}
};

// A transmitter reads the infrared code first and then queries the catalogue under its own prefix.
TEST_F(TransmitterConnectionTest, Transmitter_ReadsInfraredBeforeCatalogue)
{
    port.open();
    EXPECT_EQ(hooks.calls, QStringList({"ir", "catalogue TX8", "refresh"}));
}

// Port choice and reconnection on the in-memory port.
class PortChoiceTest : public ::testing::Test
{
protected:
    PortChoiceTest()
    {
        // The canned replies answer only "*D" and "*V", and any other frame gets nothing back.
        port.setResponder([](const QByteArray &frame) -> QByteArray {
            if (frame == "*D")
                return "*DTarvesk Mobil RX8\n";
            if (frame == "*V")
                return "*V0122\n";
            return {};
        });
        QObject::connect(&port, &ComPort::afterOpen, [&] { events << "open"; });
        QObject::connect(&port, &ComPort::afterClose, [&] { events << "close"; });
    }

    MemoryComPort port;
    RecordingHooks hooks;
    DeviceConnection connection{port, hooks};
    QStringList events;
};

// Reopening the same name gives a single close and open. The 150 ms of waits are counted on the
// port's virtual clock, so the test does not really sleep.
TEST_F(PortChoiceTest, SameNameWhileOpen_OneResetOneIdentification)
{
    port.open();
    events.clear();
    port.setPortName(port.portName());
    const std::uint32_t before = port.virtualClock().now();
    connection.connectToChosenPort();
    EXPECT_EQ(events, QStringList({"close", "open"}));
    EXPECT_EQ(connection.versionLabel(), "V1.34");
    // 100 ms before the opening, 50 ms before the identification is read: on the port's
    // clock, which the in-memory port keeps virtual.
    EXPECT_EQ(port.virtualClock().now() - before, 150u);
}

// Setting a new name while open already closes and reopens under it. connectToChosenPort then
// resets once more, which makes two cycles in all.
TEST_F(PortChoiceTest, OtherNameWhileOpen_TwoResetsTwoIdentifications)
{
    port.open();
    events.clear();
    port.setPortName("ttyACM7");
    connection.connectToChosenPort();
    EXPECT_EQ(events, QStringList({"close", "open", "close", "open"}));
    EXPECT_EQ(port.openedNames().last(), "ttyACM7");
}

// On this path a failed open is swallowed, and the label stays "connecting...".
TEST_F(PortChoiceTest, OpenFails_ErrorDroppedConnectingStays)
{
    port.setOpenFails(true);
    EXPECT_NO_THROW(connection.connectToChosenPort());
    EXPECT_EQ(connection.versionLabel(), "connecting...");
}

TEST_F(PortChoiceTest, ReconnectionOpenFails_ErrorReachesCaller)
{
    connection.reconnectionTimer.start();
    port.setOpenFails(true);
    // The reconnection path rethrows the open error and stops its timer.
    EXPECT_THROW(connection.reconnectAfterTimeout(), TkError);
    EXPECT_FALSE(connection.reconnectionTimer.isActive());
}

// Identifications that end on real timeouts; each runs as its own ctest entry.
TEST_F(ConnectionTest, TimeoutVersionZero_ReconnectsAfterOneAndAHalfSeconds)
{
    // A version of 0 once closes the port, shows "reconnecting" and starts the timer. The port
    // opens again after about 1.5 s, and the second identification gives V1.34.
    sim.setVersionZeroTimes(1);
    port.open();
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(connection.versionLabel(), "reconnecting");
    EXPECT_EQ(connection.deviceKind, deRX8) << "the page of the kind stays with version 0.0";
    EXPECT_TRUE(connection.reconnectionTimer.isActive());
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return port.connected(); }, 5000));
    EXPECT_GE(clock.elapsed(), 1450);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(connection.versionLabel(), "V1.34");
    EXPECT_FALSE(connection.reconnectionTimer.isActive());
}

// If the device says nothing to "*D", the port stays open and unrecognised, and "*V" is still
// read.
TEST_F(ConnectionTest, TimeoutSilentOnIdentification_StaysOpenUnrecognised)
{
    sim.setFault('D', {tksim::Fault::Silent});
    port.open();
    EXPECT_TRUE(port.connected());
    EXPECT_EQ(connection.deviceKind, deNone);
    EXPECT_EQ(connection.pictures(), DevicePictures::closedPort());
    EXPECT_EQ(connection.versionLabel(), "V1.34");
}

TEST_F(ConnectionTest, TimeoutIdentificationLineEndsInSilence_TextSoFarCounts)
{
    sim.setIdentification("Tarvesk Mobil RX8");
    sim.setFault('D', {tksim::Fault::NoLineFeed});
    const qint64 ms = elapsedMs([&] { port.open(); });
    // A single read that comes back empty ends the unterminated line, so the text so far counts.
    EXPECT_LT(ms, 4500) << "one empty read ends the line";
    EXPECT_EQ(connection.deviceIdentification, "Tarvesk Mobil RX8");
    EXPECT_EQ(connection.deviceKind, deRX8);
}

TEST_F(ConnectionTest, TimeoutNoVersionReply_ClosesPort)
{
    // No reply to "*V" closes the port, while the kind from the text is kept.
    sim.setFault('V', {tksim::Fault::Silent});
    port.open();
    EXPECT_FALSE(port.connected());
    EXPECT_EQ(connection.versionLabel(), "not connected");
    EXPECT_EQ(connection.deviceKind, deRX8);
}

} // namespace
