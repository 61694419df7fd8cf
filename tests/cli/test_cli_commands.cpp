// The commands of tkmobil-cli against simulated devices: exit code, standard output and
// error, and the exact bytes each device received.
#include "bus_client.h"
#include "cli_fixture.h"
#include "cli_samples.h"
#include "control_usb_device.h"
#include "device/qt_com_port.h"
#include "diag/support_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using cli_samples::bytes;
using cli_samples::jsonOf;
using cli_samples::sampleRecords;
using tksim::DeviceSimulator;
using tksim::Fault;

// --- Identification -----------------------------------------------------------------

struct InfoCase {
    DeviceKind kind;
    const char *kindKey;
    // Everything the device must have received by the end of the run, identification included; the
    // test compares for equality, so any extra command fails it.
    QByteArray expectedBytes;
};

// Also serves as a plain fixture for the TEST_F cases below, which never call GetParam().
class CliInfoTest : public CliTest, public ::testing::WithParamInterface<InfoCase>
{
};

TEST_P(CliInfoTest, EachKind_ReportsItselfWithTheBytesTheWindowSends)
{
    DeviceSimulator &sim = device(GetParam().kind);
    // Expected as firmware 1.64: the pairs 01 and 40 read as hex give 1 and 64, as 0134 gives 1.52
    // further down.
    sim.setVersionLine("0140");
    // Three sample records, so a receiver reports 3 transmitters.
    sim.setRecords(sampleRecords());
    // The same pair that "ir set 3" sends, so a transmitter must report the choice "3".
    sim.setInfrared(0x0E, 0x01);
    const CliResult r = run({"info", "--json", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonObject doc = jsonOf(r.out);
    EXPECT_EQ(doc["kind"].toString(), GetParam().kindKey);
    EXPECT_EQ(doc["firmware"].toString(), "1.64");
    EXPECT_EQ(doc["port"].toString(), port());
    // Only a receiver is expected to report a list size and only a transmitter an infrared choice.
    if (GetParam().kind == deRX8) {
        EXPECT_EQ(doc["transmitters"].toInt(), 3);
    }
    if (GetParam().kind == deTX8) {
        EXPECT_EQ(doc["ir"].toString(), "3");
    }
    EXPECT_TRUE(r.err.isEmpty()) << r;
    // received() waits 50 ms first, so a command sent late would still show up and break the
    // equality.
    EXPECT_EQ(received(sim), GetParam().expectedBytes);
}

// The repeater gets only the two identification commands; receiver and transmitter each get one
// more, which is what the info command reads after identifying them.
INSTANTIATE_TEST_SUITE_P(Kinds, CliInfoTest,
                         ::testing::Values(InfoCase{deRX8, "receiver", "*D*V*r"},
                                           InfoCase{deTX8, "transmitter", "*D*V*|"},
                                           InfoCase{deRepeater8, "repeater", "*D*V"}));

TEST_F(CliInfoTest, PlainOutput_NamesKindFirmwareAndListSize)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setVersionLine("0134");
    sim.setTransmitterCount(7);
    const CliResult r = run({"info", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains("Device: receiver")) << r;
    EXPECT_TRUE(r.out.contains("Firmware: 1.52")) << r;
    EXPECT_TRUE(r.out.contains("Transmitters: 7")) << r;
}

// Wrong answers to every command: the program gives up after the identification commands, exits 5
// and prints nothing on standard output.
TEST_F(CliInfoTest, GarbageAnswers_ExitFiveWithoutFurtherCommands)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setFault(tksim::kAnyCommand, {Fault::WrongHead});
    const CliResult r = run({"info", "--port", port()});
    EXPECT_EQ(r.exitCode, 5) << r;
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("answers, but not as a Tarvesk Mobil")) << r;
    EXPECT_EQ(received(sim), "*D*V");
}

// A silent device ends with exit 1, the same code as a held port, after the same two commands.
TEST_F(CliInfoTest, TimeoutSilentDevice_ExitOne)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setFault(tksim::kAnyCommand, {Fault::Silent});
    const CliResult r = run({"info", "--port", port()});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("does not answer")) << r;
    EXPECT_EQ(received(sim), "*D*V");
}

// The test process opens the port itself, so the holder the program must name is this process's
// own id; the port stays open until the end of the test.
TEST_F(CliInfoTest, PortHeldByAnotherProgram_SaysWhoHoldsIt)
{
    device(deRX8);
    QtComPort window;
    window.setPortName(port());
    window.open();
    const CliResult r = run({"info", "--port", port()});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("is in use by")) << r;
    EXPECT_TRUE(r.err.contains(QByteArray::number(QCoreApplication::applicationPid()))) << r;
}

// --- Choosing the device ------------------------------------------------------------

class CliBusTest : public CliTest
{
protected:
    // environment() removes the bus variable, and extra entries are inserted after that, so only
    // runs of this fixture see the simulated bus.
    CliBusTest() { m_extraEnv.insert("TKMOBIL_SIM_BUS", m_dir.path() + "/bus"); }

    // Each device gets its own pty through device(), so port(i) follows the order of plugIn calls;
    // the player then announces it on the bus.
    void plugIn(DeviceKind kind)
    {
        DeviceSimulator &sim = device(kind);
        m_players.push_back(std::make_unique<tksim::UsbDevicePlayer>(sim, &m_bus));
        m_players.back()->announce();
    }

    // Declared before m_players, so it is destroyed after the players that hold a pointer to it.
    tksim::BusClient m_bus{m_dir.path() + "/bus"};
    std::vector<std::unique_ptr<tksim::UsbDevicePlayer>> m_players;
};

// No bus variable, so the program can find no device: exit 3.
TEST_F(CliTest, NoDevice_ExitThreeAndNothingSent)
{
    const CliResult r = run({"info"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("No Tarvesk Mobil device found.")) << r;
}

TEST_F(CliBusTest, OneDevice_IsUsedWithoutPort)
{
    plugIn(deRX8);
    const CliResult r = run({"info", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(jsonOf(r.out)["port"].toString(), port());
}

// Two devices leave the choice open: exit 3 as with none, both ports named, and neither device has
// received a byte.
TEST_F(CliBusTest, TwoDevices_ExitThreeListingBothAndNothingSent)
{
    plugIn(deRX8);
    plugIn(deTX8);
    const CliResult r = run({"info"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("2 devices found")) << r;
    EXPECT_TRUE(r.err.contains(port(0).toUtf8()) && r.err.contains(port(1).toUtf8())) << r;
    EXPECT_TRUE(received(*m_sims[0]).isEmpty());
    EXPECT_TRUE(received(*m_sims[1]).isEmpty());
}

// Each line is the port, the kind and vendor and product id in hex, two spaces apart.
TEST_F(CliBusTest, Ports_ListsKindAndUsbIds)
{
    plugIn(deRX8);
    plugIn(deRepeater8);
    const CliResult r = run({"ports"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains(port(0).toUtf8() + "  receiver  1F26:8003")) << r;
    EXPECT_TRUE(r.out.contains(port(1).toUtf8() + "  repeater  1F26:800B")) << r;
    const CliResult json = run({"ports", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json;
    EXPECT_EQ(jsonOf(json.out)["ports"].toArray().size(), 2) << json;
}

// Started directly rather than through run(), because run() waits for the program to end and watch
// runs until it is interrupted.
TEST_F(CliBusTest, Watch_PrintsArrivalAndRemovalUntilInterrupted)
{
    QProcess watch;
    watch.setProcessEnvironment(environment());
    watch.start(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-cli", {"watch", "--json"});
    // Polls for up to ten seconds in 50 ms slices and spins the event loop so the bus client and
    // players can work meanwhile; returns the last check's result.
    const auto waitFor = [&watch](const std::function<bool()> &done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10000) {
            watch.waitForReadyRead(50);
            QCoreApplication::processEvents();
        }
        return done();
    };
    QByteArray err;
    // Reading drains the channel, so each check appends to err before searching; the device is
    // plugged only after watch has said it is watching.
    ASSERT_TRUE(
        waitFor([&] { return (err += watch.readAllStandardError()).contains("Watching"); }));
    plugIn(deTX8);
    QByteArray out;
    // One line per event: the arrival must be printed before the removal is sent.
    ASSERT_TRUE(waitFor([&] { return (out += watch.readAllStandardOutput()).count('\n') == 1; }));
    // The removal carries vendor id 0x1F26, as listed by ports, the player's id for a transmitter
    // and the port.
    m_bus.remove(0x1F26, tksim::UsbDevicePlayer::applicationPid(deTX8), port());
    ASSERT_TRUE(waitFor([&] { return (out += watch.readAllStandardOutput()).count('\n') == 2; }));
    ::kill(pid_t(watch.processId()), SIGINT);
    ASSERT_TRUE(watch.waitForFinished(5000));
    EXPECT_EQ(watch.exitCode(), 0);
    // trimmed() drops the final newline, so the split yields exactly the two event lines.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    const QJsonObject arrival = jsonOf(lines.at(0));
    EXPECT_EQ(arrival["event"].toString(), "arrival");
    EXPECT_EQ(arrival["kind"].toString(), "transmitter");
    EXPECT_EQ(arrival["port"].toString(), port());
    EXPECT_EQ(jsonOf(lines.at(1))["event"].toString(), "removal");
}

// --- Settings commands ----------------------------------------------------------------

TEST_F(CliTest, IrGet_PrintsTheChoiceAndChangesNothing)
{
    DeviceSimulator &sim = device(deTX8);
    sim.setVersionLine("0140");
    sim.setInfrared(0x0D, 0x00); // a code switched off shows as "Disabled"
    // ir get reads the choice with one command after identification and sends nothing that changes
    // it.
    const CliResult r = run({"ir", "get", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "Disabled\n");
    EXPECT_EQ(received(sim), "*D*V*|");
}

struct IrSetCase {
    QStringList arguments;
    // The bytes expected after "*D*V*|", the identification and the read of the current choice.
    QByteArray sentAfterIdentification;
    // The infrared code the simulator holds after the run.
    int storedCode;
};

class CliIrSetTest : public CliTest, public ::testing::WithParamInterface<IrSetCase>
{
};

TEST_P(CliIrSetTest, SendsTheChoiceAfterIdentification)
{
    DeviceSimulator &sim = device(deTX8);
    sim.setVersionLine("0140");
    // --yes is needed because standard input is no terminal here.
    const CliResult r = run(QStringList{"ir", "set"} + GetParam().arguments +
                            QStringList{"--yes", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The current choice is read before the new one is written, so both commands must appear in
    // this order.
    EXPECT_EQ(received(sim), "*D*V*|" + GetParam().sentAfterIdentification);
    EXPECT_EQ(sim.infraredCode(), GetParam().storedCode);
}

// "3" is sent as 0x0E 0x01, the same pair the info test reads back as "3".
INSTANTIATE_TEST_SUITE_P(Choices, CliIrSetTest,
                         ::testing::Values(IrSetCase{{"3"}, "*{" + bytes({0x0E, 0x01}), 0x0E},
                                           // Switched off: code 1 with the receiver disabled.
                                           IrSetCase{
                                               {"--disable"}, "*{" + bytes({0x0C, 0x00}), 0x0C}));

// Exit 4 for a command the device cannot take; the kind is learnt from identification, so only
// those two commands reach the receiver.
TEST_F(CliTest, IrSetOnReceiver_RefusedAfterIdentification)
{
    DeviceSimulator &sim = device(deRX8);
    const CliResult r = run({"ir", "set", "2", "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains("is a receiver, not a transmitter")) << r;
    EXPECT_EQ(received(sim), "*D*V");
}

struct ClockCase {
    const char *time;
    QByteArray value; // the four bytes after "*u"
};

class CliClockTest : public CliTest, public ::testing::WithParamInterface<ClockCase>
{
};

// TZ is set so that a time without a zone is read as Berlin time; m_extraEnv is inserted last and
// so replaces any inherited TZ.
TEST_P(CliClockTest, GivenTime_SendsTheDaylightAdjustedCount)
{
    m_extraEnv.insert("TZ", "Europe/Berlin");
    DeviceSimulator &sim = device(deRX8);
    sim.setVersionLine("0134");
    const CliResult r = run({"clock", "set", "--time", GetParam().time, "--yes", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(received(sim), "*D*V*u" + GetParam().value);
}

// In January Berlin is UTC+1, so 08:30 local and 07:30 UTC are one moment and send the same four
// bytes; the July case falls in summer time, UTC+2.
INSTANTIATE_TEST_SUITE_P(
    Times, CliClockTest,
    ::testing::Values(ClockCase{"2026-07-01T12:00:00", bytes({0x20, 0xE5, 0x44, 0x6A})},
                      ClockCase{"2026-01-15T08:30:00", bytes({0x88, 0xA5, 0x68, 0x69})},
                      // the same moment given in UTC
                      ClockCase{"2026-01-15T07:30:00Z", bytes({0x88, 0xA5, 0x68, 0x69})}));

// Firmware too old for the clock command: exit 4, and nothing after identification, so no "*u".
TEST_F(CliTest, ClockSetOnOldFirmware_RefusedWithoutSending)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setVersionLine("011A"); // 1.26
    const CliResult r = run({"clock", "set", "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_EQ(received(sim), "*D*V");
}

struct ResetCase {
    DeviceKind kind;
    QByteArray expected;
};

class CliResetTest : public CliTest, public ::testing::WithParamInterface<ResetCase>
{
};

// resetCount() of 1 shows the device took exactly one reset; a transmitter reads its infrared
// choice both before and after "*}".
TEST_P(CliResetTest, WithYes_SendsTheResetAsTheWindowDoes)
{
    DeviceSimulator &sim = device(GetParam().kind);
    sim.setVersionLine("0140");
    const CliResult r = run({"reset", "--yes", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(received(sim), GetParam().expected);
    EXPECT_EQ(sim.resetCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CliResetTest,
                         ::testing::Values(ResetCase{deRX8, "*D*V*}"},
                                           ResetCase{deTX8, "*D*V*|*}*|"}));

// Standard input is no terminal here: every change needs --yes.
TEST_F(CliTest, ChangeWithoutYesOrTerminal_RefusedBeforeAnythingIsSent)
{
    // "y\n" is offered on standard input each time, yet a typed answer on a non-terminal does not
    // count as consent; the check after the loop covers all three runs.
    DeviceSimulator &sim = device(deRX8);
    for (const QStringList &command :
         {QStringList{"reset"}, {"clock", "set"}, {"ir", "set", "1"}}) {
        const CliResult r = run(command + QStringList{"--port", port()}, "y\n");
        EXPECT_EQ(r.exitCode, 4) << r;
        EXPECT_TRUE(r.err.contains("give --yes")) << r;
    }
    EXPECT_TRUE(received(sim).isEmpty());
}

// --- Usage ------------------------------------------------------------------------------

class CliUsageTest : public CliTest, public ::testing::WithParamInterface<QStringList>
{
};

// Every case also gets --yes and a port, so only the bad arguments themselves can cause exit 2;
// nothing may be printed or sent.
TEST_P(CliUsageTest, WrongArguments_ExitTwoAndNothingSent)
{
    DeviceSimulator &sim = device(deTX8);
    const CliResult r = run(GetParam() + QStringList{"--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains("--help")) << r;
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(received(sim).isEmpty());
}

// An unknown command or option, a surplus or missing argument, a choice of 5, options that do not
// go together, an unreadable time, and a language not offered.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageTest,
    ::testing::Values(QStringList{"frobnicate"}, QStringList{"info", "--bogus"},
                      QStringList{"info", "extra"}, QStringList{"ir", "set", "5"},
                      QStringList{"ir", "set"}, QStringList{"ir", "set", "2", "--disable"},
                      QStringList{"clock", "set", "--time", "tomorrow"}, QStringList{"list", "put"},
                      QStringList{"list", "get", "--dry-run"}, QStringList{"list", "copy"},
                      QStringList{"info", "--lang", "fr"}));

// The general help must list each command indented by two spaces, and each command's own help must
// begin with its usage line; split(' ') turns "ir get" into two arguments.
TEST_F(CliTest, Help_ForProgramAndEveryCommand)
{
    const CliResult program = run({"--help"});
    ASSERT_EQ(program.exitCode, 0) << program;
    for (const char *command :
         {"ports", "info", "ir get", "ir set", "clock set", "reset", "list get", "list put",
          "list copy", "firmware list", "firmware update", "firmware recover", "doctor",
          "support-report", "watch"}) {
        EXPECT_TRUE(program.out.contains(QByteArray("  ") + command)) << command;
        const CliResult r = run(QString::fromLatin1(command).split(' ') + QStringList{"--help"});
        EXPECT_EQ(r.exitCode, 0) << r;
        EXPECT_TRUE(r.out.startsWith(QByteArray("Usage: tkmobil-cli ") + command)) << r;
    }
}

// No device is plugged, so only the language of the exit-3 message is checked.
TEST_F(CliTest, LangDe_SpeaksGerman)
{
    const CliResult r = run({"info", "--lang", "de"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("Kein Tarvesk-Mobil-Gerät gefunden.")) << r;
}

// Replaces the C.UTF-8 that environment() sets, because extra entries are inserted last.
TEST_F(CliTest, EnvironmentLanguage_IsTheDefault)
{
    m_extraEnv.insert("LANG", "de_DE.UTF-8");
    EXPECT_TRUE(run({"info"}).err.contains("Kein Tarvesk-Mobil-Gerät gefunden."));
}

// --- Firmware catalogue -----------------------------------------------------------------

TEST_F(CliTest, FirmwareList_ShowsImagesAndTheOneThePluggedDeviceWouldGet)
{
    // documents() ends with a slash, so the folder lies inside the shared documents folder.
    const QString folder = documents() + "FWUpdate/";
    ASSERT_TRUE(QDir().mkpath(folder));
    // Empty files are enough: the RX8 names give two receiver images, the .eep beside 01.60 sets
    // its eeprom flag, and the .xxx file adds none.
    for (const char *name :
         {"RX8_V01.60.hex", "RX8_V01.60.eep", "RX8_V01.60.xxx", "RX8_V01.40.hex", "TX8_V01.35.hex"})
        QFile(folder + name).open(QIODevice::WriteOnly);
    DeviceSimulator &sim = device(deRX8);
    sim.setVersionLine("0134"); // 1.52
    const CliResult r = run({"firmware", "list", "--json", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonObject doc = jsonOf(r.out);
    EXPECT_EQ(doc["images"]["receiver"].toArray().size(), 2);
    EXPECT_EQ(doc["images"]["transmitter"].toArray().size(), 1);
    EXPECT_TRUE(doc["images"]["repeater"].toArray().isEmpty());
    // Index 1 holds 01.60, so images are listed oldest first; 1.60 is newer than the device's
    // 1.52, hence the update names it.
    const QJsonObject newest = doc["images"]["receiver"].toArray().at(1).toObject();
    EXPECT_EQ(newest["file"].toString(), "RX8_V01.60.hex");
    EXPECT_TRUE(newest["eeprom"].toBool());
    EXPECT_TRUE(newest["news"].toBool());
    EXPECT_EQ(doc["device"]["update"].toString(), "RX8_V01.60.hex");
    // The catalogue needs only identification from the device.
    EXPECT_EQ(received(sim), "*D*V");
}

// --- When something does not work ---------------------------------------------------------

namespace
{

// A system root for the connection check around the simulator's port: its node (mode
// 0660, the group the test runs in), its tty entry and, unless a case takes them away, the
// udev rules. ModemManager does not run and nobody holds the port.
class CliDoctorTest : public CliTest, public ::testing::WithParamInterface<bool>
{
protected:
    // TKMOBIL_SYSTEM_ROOT points the program at this folder; the node is a plain file with the
    // mode the check reads, and /sys and /proc hold only directories.
    void makeRoot(const QString &node, bool rulesInstalled)
    {
        const QString root = m_dir.path() + "/root";
        // The port's own directory is kept under the root: for a node /dev/pts/3 the file is
        // root/dev/pts/3 and its tty entry root/sys/class/tty/3.
        QDir().mkpath(root + QFileInfo(node).path());
        QFile file(root + node);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                            QFile::WriteGroup);
        QDir().mkpath(root + "/sys/class/tty/" + QFileInfo(node).fileName());
        QDir().mkpath(root + "/proc");
        if (rulesInstalled) {
            QDir().mkpath(root + "/etc/udev/rules.d");
            // An empty file under this name is enough for the rules check to pass.
            QFile(root + "/etc/udev/rules.d/60-tkmobil.rules").open(QIODevice::WriteOnly);
        }
        m_extraEnv.insert("TKMOBIL_SYSTEM_ROOT", root);
    }
};

} // namespace

TEST_P(CliDoctorTest, EachCheckListed_ExitOneOnlyWhenOneFailed)
{
    const bool rulesInstalled = GetParam();
    DeviceSimulator &sim = device(deRX8);
    makeRoot(port(), rulesInstalled);
    const CliResult plain = run({"doctor", "--port", port()});
    EXPECT_EQ(plain.exitCode, rulesInstalled ? 0 : 1) << plain;
    EXPECT_TRUE(plain.out.startsWith("Port " + port().toUtf8() + '\n')) << plain;
    EXPECT_TRUE(plain.out.contains("[ok] The device answers: Tarvesk Mobil RX8")) << plain;
    EXPECT_EQ(plain.out.contains("[failed] The udev rules are installed"), !rulesInstalled);
    EXPECT_EQ(plain.out.contains("Fix: Install the program's udev rules"), !rulesInstalled);
    // The check sends only "*D", not the "*D*V" of the commands.
    EXPECT_EQ(received(sim), "*D") << "the check's own bounded identification";

    const CliResult json = run({"doctor", "--json", "--port", port()});
    EXPECT_EQ(json.exitCode, plain.exitCode) << json;
    const QJsonObject doc = jsonOf(json.out);
    EXPECT_EQ(doc.contains("error"), !rulesInstalled);
    // Eight checks per port, the udev rules check third; the last one passes in both cases.
    const QJsonArray checks = doc["ports"][0]["checks"].toArray();
    ASSERT_EQ(checks.size(), 8) << json;
    const QJsonObject rules = checks.at(2).toObject();
    EXPECT_EQ(rules["check"].toString(), "udev-rules");
    EXPECT_EQ(rules["verdict"].toString(), rulesInstalled ? "ok" : "failed");
    EXPECT_EQ(rules["fix"].toString().isEmpty(), rulesInstalled);
    EXPECT_EQ(checks.at(7).toObject()["verdict"].toString(), "ok");
}

// false and true: rules missing, then installed.
INSTANTIATE_TEST_SUITE_P(RulesInstalledOrNot, CliDoctorTest, ::testing::Bool());

// Writes the report to a file, whose path is named on standard error, then to standard output with
// "-o -"; every section name must appear in both.
TEST_F(CliTest, SupportReport_HoldsEverySectionInAFileOrOnStandardOutput)
{
    const QString file = m_dir.path() + "/report.txt";
    const CliResult written = run({"support-report", "-o", file});
    ASSERT_EQ(written.exitCode, 0) << written;
    EXPECT_TRUE(written.err.contains("saved to " + file.toUtf8())) << written;
    QFile report(file);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    const CliResult shown = run({"support-report", "-o", "-"});
    ASSERT_EQ(shown.exitCode, 0) << shown;
    for (const QString &section : supportReportSections()) {
        EXPECT_TRUE(text.contains(section.toUtf8())) << section.toStdString();
        EXPECT_TRUE(shown.out.contains(section.toUtf8())) << section.toStdString();
    }
}

// --- Scripts --------------------------------------------------------------------------

struct JsonOutcomeCase {
    // Also names the test case through the lambda of the instantiation.
    const char *name;
    QStringList arguments;
    int exitCode;
    const char *member; // what the document holds besides the exit code
};

class CliJsonOutcomeTest : public CliTest, public ::testing::WithParamInterface<JsonOutcomeCase>
{
};

// With --json every outcome, usage errors and help included, is one parseable object on standard
// output; toInt(-1) makes a missing exitCode fail instead of reading as 0.
TEST_P(CliJsonOutcomeTest, EveryOutcome_OneJsonDocumentWithItsExitCode)
{
    const CliResult r = run(GetParam().arguments);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(r.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r;
    ASSERT_TRUE(document.isObject()) << r;
    EXPECT_EQ(document.object()["exitCode"].toInt(-1), GetParam().exitCode) << r;
    EXPECT_TRUE(document.object().contains(GetParam().member)) << r;
}

// --json is accepted before or after the command.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CliJsonOutcomeTest,
    ::testing::Values(JsonOutcomeCase{"UnknownOption", {"--json", "info", "--bogus"}, 2, "error"},
                      JsonOutcomeCase{"UnknownCommand", {"fly", "--json"}, 2, "error"},
                      JsonOutcomeCase{"MissingValue", {"--json", "info", "--port"}, 2, "error"},
                      JsonOutcomeCase{
                          "WrongLanguage", {"--json", "--lang", "fr", "info"}, 2, "error"},
                      JsonOutcomeCase{"NoCommand", {"--json"}, 2, "error"},
                      JsonOutcomeCase{"NoDevice", {"--json", "info"}, 3, "error"},
                      JsonOutcomeCase{"Help", {"--json", "list", "get", "--help"}, 0, "help"},
                      JsonOutcomeCase{"Version", {"--json", "--version"}, 0, "version"},
                      JsonOutcomeCase{"Ports", {"--json", "ports"}, 0, "ports"}),
    [](const auto &info) { return std::string(info.param.name); });

// A closed pipe: the program's standard output is a pipe whose reader is gone.
static void closedPipeAsStandardOutput()
{
    // Runs in the child before the program starts: the read end is closed and the write end
    // becomes standard output, so writes there fail; if pipe() fails standard output stays as it
    // was.
    int ends[2];
    if (::pipe(ends) == 0) {
        ::close(ends[0]);
        ::dup2(ends[1], STDOUT_FILENO);
    }
}

struct OutputFailureCase {
    const char *name;
    // "FILE" in these arguments is replaced by the test's file path.
    QStringList arguments; // after "list get --port PORT"
    // A file the child's standard output is sent to, or empty for the test's pipe.
    QString standardOutput;
    std::function<void()> childSetup;
    // Text that standard error must contain.
    const char *message;
};

class CliOutputFailureTest : public CliTest, public ::testing::WithParamInterface<OutputFailureCase>
{
};

// A script must never take a cut output for a whole one.
TEST_P(CliOutputFailureTest, ListGet_FailsWithAMessageAndLeavesNoPartialFile)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    // An existing file holding "old" shows whether a failed run touched it.
    const QString file = m_dir.path() + "/list.json";
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    m_standardOutputFile = GetParam().standardOutput;
    m_childSetup = GetParam().childSetup;
    QStringList arguments{"list", "get", "--port", port()};
    for (const QString &argument : GetParam().arguments)
        arguments << QString(argument).replace("FILE", file);
    const CliResult r = run(arguments);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains(GetParam().message)) << r;
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old") << "the old file is whole";
    // The pattern also catches temporary files written beside the target.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"list.json*"}, QDir::Files), QStringList{"list.json"})
        << "no partial file is left";
    // /dev/full must still be a character device, so the run did not put a file in its place.
    struct stat full {
    };
    ASSERT_EQ(::stat("/dev/full", &full), 0);
    EXPECT_TRUE(S_ISCHR(full.st_mode)) << "the device stays a device";
}

// Each case makes a write fail a different way: a full device as the output file or as standard
// output, a pipe nobody reads, and a size limit.
INSTANTIATE_TEST_SUITE_P(
    Targets, CliOutputFailureTest,
    ::testing::Values(
        OutputFailureCase{"DevFull", {"-o", "/dev/full"}, {}, {}, "No space left on device"},
        OutputFailureCase{"StandardOutputOnDevFull", {}, "/dev/full", {}, "No space left"},
        OutputFailureCase{"ClosedPipe", {"-o", "-"}, {}, closedPipeAsStandardOutput, "Broken pipe"},
        // A disk that fills up in the middle of the file: the limit cuts every write.
        OutputFailureCase{"FileCutShort",
                          {"-o", "FILE"},
                          {},
                          [] {
                              // Ignoring SIGXFSZ makes a write past the limit fail instead of
                              // killing the child; with 100 bytes the file is cut after its start.
                              std::signal(SIGXFSZ, SIG_IGN);
                              const rlimit limit{100, 100};
                              ::setrlimit(RLIMIT_FSIZE, &limit);
                          },
                          "cannot be written"}),
    [](const auto &info) { return std::string(info.param.name); });

// A round trip: what list get prints with "-" is given to list put on standard input, and the
// emptied device must end with the sample records again.
TEST_F(CliTest, ListPutFromStandardInput_WritesTheList)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    const CliResult get = run({"list", "get", "-o", "-", "--port", port()});
    ASSERT_EQ(get.exitCode, 0) << get;
    sim.setRecords({});
    const CliResult put = run({"list", "put", "-", "--yes", "--port", port()}, get.out);
    ASSERT_EQ(put.exitCode, 0) << put;
    EXPECT_EQ(sim.records(), sampleRecords());
}

// Names from a receiver keep their Windows-1252 bytes in a list file; shown to a person
// they are in the terminal's encoding.
TEST_F(CliTest, DryRunChanges_InTheLocalesEncoding)
{
    DeviceSimulator &sim = device(deRX8);
    sim.setRecords(sampleRecords());
    const QString file = m_dir.path() + "/list.json";
    ASSERT_EQ(run({"list", "get", "-o", file, "--port", port()}).exitCode, 0);
    sim.setRecords({});
    // Under C.UTF-8 the Windows-1252 byte 0xFC must appear as the UTF-8 pair C3 BC; under C it
    // becomes "?".
    for (const auto &[lang, shown] : {std::pair{"C.UTF-8", QByteArray("K\xC3\xBC"
                                                                      "che")},
                                      std::pair{"C", QByteArray("K?che")}}) {
        m_extraEnv.insert("LANG", lang);
        const CliResult r = run({"list", "put", file, "--dry-run", "--port", port()});
        ASSERT_EQ(r.exitCode, 0) << r;
        // The second record's ten bytes in hex, grouped five, two, two and one, marked "+", then
        // its name.
        EXPECT_TRUE(r.out.contains("+ A0B1C2D3E4:F506:0708:09  " + shown)) << lang << r;
        EXPECT_FALSE(r.err.contains("Detected locale")) << r;
    }
}

// A program that holds the device under another of its names holds it all the same.
TEST_F(CliInfoTest, PortHeldUnderAnotherName_RefusedNamingTheHolderBeforeAnyByte)
{
    // The alias is a symbolic link to the pty, so the window holds the same device under another
    // path; --json still yields exitCode 1 on standard output.
    DeviceSimulator &sim = device(deRX8);
    const QString alias = m_dir.path() + "/by-id-receiver";
    ASSERT_TRUE(QFile::link(port(), alias));
    QtComPort window;
    window.setPortName(alias);
    window.open();
    const CliResult r = run({"--json", "info", "--port", port()});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("is in use by")) << r;
    EXPECT_TRUE(r.err.contains(QByteArray::number(QCoreApplication::applicationPid()))) << r;
    EXPECT_EQ(jsonOf(r.out)["exitCode"].toInt(), 1) << r;
    EXPECT_TRUE(received(sim).isEmpty());
}

// Without --port, doctor checks each device on the bus: one plugged device gives one port entry.
TEST_F(CliBusTest, Doctor_ChecksTheDevicesOnTheSimulatedBus)
{
    plugIn(deRX8);
    const CliResult r = run({"doctor", "--json"});
    const QJsonArray ports = jsonOf(r.out)["ports"].toArray();
    ASSERT_EQ(ports.size(), 1) << r;
    EXPECT_EQ(ports[0].toObject()["port"].toString(), port()) << r;
}
