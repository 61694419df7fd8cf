// firmware update and firmware recover as processes: a transmitter at V1.34 on the
// simulated USB bus with its boot loader (the reference boot loader's behaviour) behind the
// control socket, written by the built-in client (Flasher=auto), as the window's update
// tests have them. Signals stop a write at a safe point; several boot loaders are told
// apart by their USB port.
#include "bus_client.h"
#include "cli_fixture.h"
#include "control_usb_device.h"
#include "firmware/firmware_fixture.h" // validHex()
#include "hex_writer.h"
#include "simulated_bootloader.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>

using tksim::DeviceSimulator;
using tksim::UsbDevicePlayer;

namespace
{

// Parses a process's standard output as one JSON object; output that is not a JSON object gives an
// empty object, so the field checks that follow fail instead of crashing.
QJsonObject jsonOf(const QByteArray &out)
{
    return QJsonDocument::fromJson(out).object();
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing log only fails
// the contains() check that uses it.
QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An application that reports version line once it runs (0123: V1.35), size bytes and more.
QByteArray application(const QByteArray &versionLine, qsizetype size = 0x1000)
{
    // The filler comes first and the player's version marker with the line last; callers change
    // size only to make the write take longer, as the signal test does with 0xC000.
    return QByteArray(size, '\xA5') + UsbDevicePlayer::kVersionMarker + versionLine;
}

class CliFirmwareTest : public CliTest
{
protected:
    // Every test starts with a bus folder, a rules folder, a linked flasher named in Config.ini
    // and TX8_V01.35.hex in the firmware folder, one version above the V1.34 that plugIn gives the
    // transmitter.
    CliFirmwareTest()
    {
        // m_extraEnv reaches only the command-line processes; the control socket path goes through
        // qputenv because the player in this process reads it too, and the destructor unsets it
        // again.
        m_extraEnv.insert("TKMOBIL_SIM_BUS", m_dir.path() + "/bus");
        m_extraEnv.insert("TKMOBIL_UDEV_RULES_DIRS", m_dir.path() + "/rules");
        // The player in this process and the flasher under the command line share it.
        qputenv("TKMOBIL_SIM_CONTROL", (m_dir.path() + "/control").toUtf8());
        QDir().mkpath(folder());
        QDir().mkpath(m_dir.path() + "/rules");
        // Opening for writing creates an empty rules file, and the QFile temporary closes it at
        // the end of the statement.
        QFile(m_dir.path() + "/rules/60-tkmobil.rules").open(QIODevice::WriteOnly);
        // Named in the private Config.ini: one lying in the firmware folder would never run.
        const QString flasher = m_dir.path() + "/dfu-programmer";
        // The link target and the tkmobil-cli that the signal test starts both come from
        // TK_BIN_DIR.
        QFile::link(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-sim-flasher", flasher);
        writeConfig("[Application]\nFlasherPath=" + flasher.toUtf8() + "\n");
        put("TX8_V01.35.hex", intelHexText({{0, application("0123")}}));
    }
    ~CliFirmwareTest() override { qunsetenv("TKMOBIL_SIM_CONTROL"); }

public:
    // documents() ends with a separator, as the Logs/ check in the first test also assumes, so the
    // folder is documents() plus FWUpdate/.
    QString folder() const { return documents() + "FWUpdate/"; }
    void put(const QString &name, const QByteArray &content)
    {
        QFile file(folder() + name);
        // ASSERT_TRUE in a void helper returns only from the helper; the test goes on, and a
        // failed write shows up later as a missing image.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The external flasher asked for in Config.ini, but none in the firmware folder and none
    // on PATH to fall back on (with Flasher=auto the built-in client would take its place).
    void removeForcedFlasher()
    {
        // The rules folder holds only the rules file, so with PATH set to it no dfu-programmer can
        // be found.
        m_extraEnv.insert("PATH", m_dir.path() + "/rules");
        // This overwrites the config written by the constructor, so its FlasherPath is gone too.
        writeConfig("[Application]\nFlasher=dfu-programmer\n");
    }

    void writeConfig(const QByteArray &content)
    {
        const QString configFolder = m_dir.path() + "/config/TKMobil Rarevavuzuve";
        QDir().mkpath(configFolder);
        QFile config(configFolder + "/Config.ini");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(content);
    }

    // The command that finishes an update of the transmitter at 1-1 with TX8_V01.35.hex,
    // as a shell reads it (the folder's name has a blank).
    QString finishCommand() const
    {
        // The image path is quoted because the folder name holds a blank; 1-1 is the USB path of
        // the player plugIn starts, as the two-boot-loader test lists it. The failed-write and
        // signal tests look for this exact text in stderr.
        return "tkmobil-cli firmware recover --kind transmitter --image '" + folder() +
               "TX8_V01.35.hex' --usb-path 1-1 --yes";
    }

protected:
    // The transmitter at V1.34, announced once the command line listens on the bus.
    DeviceSimulator &plugIn(bool inBootloader = false)
    {
        DeviceSimulator &sim = device(deTX8);
        // This version line makes the command line report 1.34, just as 0123 reads as 1.35.
        sim.setVersionLine("0122");
        // play announces the simulator on the bus folder, running its application or, with
        // inBootloader, already in its boot loader; m_player keeps the pointer for the checks
        // after each run.
        m_player = UsbDevicePlayer::play(sim, m_dir.path() + "/bus", 300, &m_owner, inBootloader);
        return sim;
    }

    QObject m_owner;
    // Stays null in tests that never call plugIn, such as RecoverWithNoBootloader, so only tests
    // that called plugIn may use it.
    UsbDevicePlayer *m_player = nullptr;
};

TEST_F(CliFirmwareTest, NewerImage_WrittenStartedAndIdentifiedWithTheNewVersion)
{
    DeviceSimulator &sim = plugIn();
    // --port names the simulated transmitter; with no --image the newest image in the firmware
    // folder is chosen, which here is the constructor's TX8_V01.35.hex.
    const CliResult r = run({"firmware", "update", "--yes", "--json", "--port", port()});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonObject doc = jsonOf(r.out);
    EXPECT_EQ(doc["outcome"].toString(), "done");
    EXPECT_EQ(doc["previousVersion"].toString(), "1.34");
    EXPECT_EQ(doc["version"].toString(), "1.35");
    EXPECT_EQ(doc["image"].toString(), "TX8_V01.35.hex");
    EXPECT_EQ(doc["message"].toString(),
              "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(fileText(doc["log"].toString()).contains("Update completed successfully!"));
    // The log is written under documents()/Logs with a name starting Update_, and the JSON reports
    // its path.
    EXPECT_TRUE(doc["log"].toString().startsWith(documents() + "Logs/Update_"));
    // Not a terminal: one line for each step.
    EXPECT_TRUE(r.err.contains("Waiting for device .\nWriting ROM.\nReset....\n")) << r;
    // The transmitter got the identification *D*V*| and then the update command *U; what follows
    // *U is not checked.
    EXPECT_TRUE(received(sim).startsWith("*D*V*|*U")) << received(sim).toStdString();
    // After the write the device left its boot loader and runs the new application, which reported
    // 1.35 above.
    EXPECT_FALSE(m_player->inBootloader());
}

TEST_F(CliFirmwareTest, GivenImageWithEeprom_BothWrittenWhateverTheCatalogueWouldChoose)
{
    put("TX8_V01.36.hex", intelHexText({{0, application("0124")}}));
    put("TX8_V01.36.eep", validHex());
    plugIn();
    const CliResult r = run({"firmware", "update", "--yes", "--json", "--port", port(), "--image",
                             folder() + "TX8_V01.36.hex", "--eeprom"});
    ASSERT_EQ(r.exitCode, 0) << r;
    const QJsonObject doc = jsonOf(r.out);
    EXPECT_EQ(doc["version"].toString(), "1.36");
    const QByteArray log = fileText(doc["log"].toString());
    EXPECT_TRUE(log.contains("EEPROM: " + folder().toUtf8() + "TX8_V01.36.eep"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Writing and verifying the EEPROM")) << log.toStdString();
    // Only the leading bytes of the boot loader's EEPROM are compared.
    EXPECT_TRUE(m_player->bootloader().eeprom().startsWith(QByteArray::fromHex("000102030405")));
}

TEST_F(CliFirmwareTest, ImageFromStandardInput_Written)
{
    plugIn();
    // "-" reads the image from standard input, passed here as the second argument of run.
    const CliResult r =
        run({"firmware", "update", "--yes", "--json", "--port", port(), "--image", "-"},
            intelHexText({{0, application("0124")}}));
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(jsonOf(r.out)["version"].toString(), "1.36");
    // applicationValid checks that the written application would start, not only that the run
    // returned 0.
    EXPECT_TRUE(m_player->applicationValid());
}

TEST_F(CliFirmwareTest, NoNewerImage_SaysSoAndSendsNothingMore)
{
    // Without the constructor's image no file in the folder is newer than 1.34.
    QFile::remove(folder() + "TX8_V01.35.hex");
    DeviceSimulator &sim = plugIn();
    const CliResult r = run({"firmware", "update", "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 0) << r;
    // Exit 0, because having nothing newer is not an error; the whole stderr is this one sentence.
    EXPECT_EQ(r.err, "No image is newer than the firmware 1.34 of the transmitter on " +
                         port().toUtf8() + ".\n");
    // Only the identification went out, and no *U.
    EXPECT_EQ(received(sim), "*D*V*|");
}

// Each case prepares the fixture, adds arguments after the fixed update command, and names a text
// that stderr must contain.
struct RefusedCase {
    const char *name;
    // arrange gets the fixture so a case can call its public helpers; an empty lambda keeps the
    // defaults.
    std::function<void(CliFirmwareTest &)> arrange;
    QStringList arguments; // "@" stands for the firmware folder
    const char *reason;
};

class CliFirmwareRefusedTest : public CliFirmwareTest,
                               public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(CliFirmwareRefusedTest, RefusedBeforeTheUpdateCommand_ExitFourAndOnlyTheIdentificationSent)
{
    // arrange runs before plugIn, so the config and images it changes are in place before the
    // device is announced.
    GetParam().arrange(*this);
    DeviceSimulator &sim = plugIn();
    QStringList arguments{"firmware", "update", "--yes", "--port", port()};
    // The copy is needed because GetParam() is const and replace changes the string in place.
    for (const QString &argument : GetParam().arguments)
        arguments << QString(argument).replace('@', folder());
    const CliResult r = run(arguments);
    // Exit 4 for every case: the device was identified but never got *U and never left its
    // application.
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains(GetParam().reason)) << r;
    EXPECT_FALSE(received(sim).contains("*U"));
    EXPECT_FALSE(m_player->inBootloader());
}

// The last lambda turns each name into the test name. BadImage is newest by name, so the catalogue
// picks it; EepromWithoutItsImage asks for a TX8_V01.35.eep that was never put; an image from
// standard input has no file beside it to take an .eep from.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFirmwareRefusedTest,
    ::testing::Values(RefusedCase{"MissingForcedFlasher",
                                  [](CliFirmwareTest &t) { t.removeForcedFlasher(); },
                                  {},
                                  "not sent into its boot loader"},
                      RefusedCase{"BadImage",
                                  [](CliFirmwareTest &t) { t.put("TX8_V01.36.hex", "garbage\n"); },
                                  {},
                                  "not sent into its boot loader"},
                      RefusedCase{"MissingImageFile",
                                  [](CliFirmwareTest &) {},
                                  {"--image", "/nonexistent/TX8_V01.40.hex"},
                                  "does not exist"},
                      RefusedCase{"EepromWithoutItsImage",
                                  [](CliFirmwareTest &) {},
                                  {"--image", "@TX8_V01.35.hex", "--eeprom"},
                                  "--eeprom needs"},
                      RefusedCase{"EepromWithImageFromStandardInput",
                                  [](CliFirmwareTest &) {},
                                  {"--image", "-", "--eeprom"},
                                  "not standard input"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliFirmwareTest, FailedWrite_ExitOneWithTheRecoverCommand_ThenRecoverFinishesTheUpdate)
{
    plugIn();
    // The boot loader stalls during the write, so the update ends with exit 1 after the device has
    // already entered its boot loader.
    m_player->bootloader().faults().stallWriteAt = 0x600;
    const CliResult failed = run({"firmware", "update", "--yes", "--port", port()});
    EXPECT_EQ(failed.exitCode, 1) << failed;
    EXPECT_TRUE(failed.err.contains("stays in its boot loader")) << failed;
    const QString finish = finishCommand();
    EXPECT_TRUE(failed.err.contains(finish.toUtf8())) << failed;
    // ASSERT, since the recover runs below need the device still waiting in its boot loader.
    ASSERT_TRUE(m_player->inBootloader());
    EXPECT_FALSE(m_player->applicationValid()) << "a half image would start";

    // reset() clears the optional stall so the recover can write through.
    m_player->bootloader().faults().stallWriteAt.reset();
    // Without a terminal the kind is never guessed from the update log.
    const CliResult guessed = run({"firmware", "recover", "--yes"});
    EXPECT_EQ(guessed.exitCode, 4) << guessed;
    // Without --usb-path the single waiting boot loader is found, and the JSON reports its path as
    // 1-1.
    const CliResult recovered = run({"firmware", "recover", "--kind", "transmitter", "--image",
                                     folder() + "TX8_V01.35.hex", "--yes", "--json"});
    ASSERT_EQ(recovered.exitCode, 0) << recovered;
    const QJsonObject doc = jsonOf(recovered.out);
    EXPECT_EQ(doc["kind"].toString(), "transmitter");
    EXPECT_EQ(doc["version"].toString(), "1.35");
    EXPECT_EQ(doc["usbPath"].toString(), "1-1");
    EXPECT_TRUE(m_player->applicationValid());
    EXPECT_FALSE(m_player->inBootloader());
    // The update ran without --eeprom, so the EEPROM still starts with the player's settings
    // marker; the streamed text appears only when this check fails.
    EXPECT_TRUE(m_player->bootloader().eeprom().startsWith(UsbDevicePlayer::kSettingsMarker))
        << "the EEPROM was touched";
}

// Ctrl+C (and SIGTERM, SIGHUP) during the write: the transfer under way is finished, the
// device stays in its boot loader with its first page blank, the message names the command
// that finishes the update, and the exit code is 128 + the signal.
struct SignalCase {
    // name becomes the test name, signal is the number kill sends, and json says whether --json is
    // passed.
    const char *name;
    int signal;
    bool json;
};

class CliFirmwareSignalTest : public CliFirmwareTest,
                              public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(CliFirmwareSignalTest, DuringTheWrite_StopsSafelyAndNamesTheFinishingCommand)
{
    const SignalCase &c = GetParam();
    // A 0xC000-byte application replaces the default so that the write lasts long enough for the
    // signal to land in it.
    put("TX8_V01.35.hex", intelHexText({{0, application("0123", 0xC000)}}));
    plugIn();
    m_player->bootloader().setTimeScale(0.5); // a few seconds of writing
    QProcess process;
    // QProcess is used directly instead of run so the test can signal it while it runs;
    // environment() hands it the fixture's variables.
    process.setProcessEnvironment(environment());
    QStringList arguments{"firmware", "update", "--yes", "--port", port()};
    if (c.json)
        arguments << "--json";
    QByteArray err;
    bool signalled = false;
    // stderr is gathered as it arrives because the poll below watches it for the Writing ROM.
    // line.
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [&] { err += process.readAllStandardError(); });
    // The writes reach the boot loader in this process: poll for the moment to send it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The progress line shows the command line is writing, and more than two writes at the
        // boot loader put the signal inside the transfer; signalled makes sure it is sent only
        // once.
        if (!signalled && err.contains("Writing ROM.") && m_player->bootloader().writes() > 2) {
            signalled = true;
            ::kill(pid_t(process.processId()), c.signal);
        }
    });
    poll.start(20);
    process.start(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-cli", arguments);
    // qWaitFor spins the event loop, which lets the timer and the readyRead slot run; it gives up
    // after 60 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    // Collects what arrived after the last readyRead.
    err += process.readAllStandardError();
    const QByteArray out = process.readAllStandardOutput();

    // Had the process ended before the poll fired, the checks below would mean nothing.
    ASSERT_TRUE(signalled) << err.toStdString();
    // NormalExit together with 128 + signal shows the command line caught the signal and exited on
    // its own instead of being killed by it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    // For SIGINT, which is 2, the expected code is 130.
    EXPECT_EQ(process.exitCode(), 128 + c.signal) << err.toStdString();
    EXPECT_TRUE(m_player->inBootloader());
    EXPECT_FALSE(m_player->applicationValid()) << "a half image would start";
    const QString finish = finishCommand();
    EXPECT_TRUE(err.contains("stays in its boot loader")) << err.toStdString();
    EXPECT_TRUE(err.contains(finish.toUtf8())) << err.toStdString();
    if (c.json) {
        const QJsonObject doc = jsonOf(out);
        EXPECT_EQ(doc["outcome"].toString(), "stopped") << out.toStdString();
        EXPECT_EQ(doc["exitCode"].toInt(), 128 + c.signal);
        EXPECT_EQ(doc["finishCommand"].toString(), finish);
    }

    // The command it names finishes the update.
    m_player->bootloader().setTimeScale(0);
    // The finishing run passes as separate arguments the same command the message named.
    const CliResult finished =
        run({"firmware", "recover", "--kind", "transmitter", "--image", folder() + "TX8_V01.35.hex",
             "--usb-path", "1-1", "--yes", "--json"});
    ASSERT_EQ(finished.exitCode, 0) << finished;
    EXPECT_EQ(jsonOf(finished.out)["version"].toString(), "1.35");
    EXPECT_TRUE(m_player->applicationValid());
}

// Four cases cover three signals; SIGINT runs both with and without --json.
INSTANTIATE_TEST_SUITE_P(Signals, CliFirmwareSignalTest,
                         ::testing::Values(SignalCase{"CtrlC", SIGINT, false},
                                           SignalCase{"CtrlCJson", SIGINT, true},
                                           SignalCase{"Term", SIGTERM, true},
                                           SignalCase{"HangUp", SIGHUP, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Two boot loaders of one kind: without a terminal, recover needs --usb-path; ports shows
// each one's path.
TEST_F(CliFirmwareTest, TwoBootloadersOfOneKind_RecoverNeedsTheUsbPathAndPortsShowsIt)
{
    // The first transmitter comes up already in its boot loader at USB path 1-1.
    plugIn(true);
    DeviceSimulator &other = device(deTX8);
    // The second device gets its own bus client on the same bus folder; the client is tied to
    // m_owner, while the player is a local that ends with the test.
    auto *bus = new tksim::BusClient(m_dir.path() + "/bus", &m_owner);
    UsbDevicePlayer second(other, bus);
    // Its path is set before it starts, so the listing shows it at 1-2.
    second.setBusPath("1-2");
    second.startInBootloader();

    const CliResult ports = run({"ports", "--json"});
    ASSERT_EQ(ports.exitCode, 0) << ports;
    QStringList paths;
    const QJsonArray listed = QJsonDocument::fromJson(ports.out).object()["ports"].toArray();
    for (const auto &entry : listed)
        paths << entry.toObject()["usbPath"].toString();
    // Sorted, so the order in which ports lists them does not matter.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"1-1", "1-2"})) << ports;

    const CliResult refused = run({"firmware", "recover", "--kind", "transmitter", "--yes"});
    // Exit 3 for both the ambiguous run and the absent path 1-7; the message names the boot loader
    // found at 1-2.
    EXPECT_EQ(refused.exitCode, 3) << refused;
    EXPECT_TRUE(refused.err.contains("Name the one to finish with --usb-path")) << refused;
    EXPECT_TRUE(refused.err.contains("atxmega64A3U at USB port 1-2")) << refused;
    const CliResult absent =
        run({"firmware", "recover", "--kind", "transmitter", "--usb-path", "1-7", "--yes"});
    EXPECT_EQ(absent.exitCode, 3) << absent;
    // Neither refused run moved either device out of its boot loader.
    EXPECT_TRUE(m_player->inBootloader());
    EXPECT_TRUE(second.inBootloader());
}

TEST_F(CliFirmwareTest, RecoverWithoutALastUpdate_AsksForTheKind)
{
    // No update ran before, so no update log can tell the kind.
    plugIn(true);
    const CliResult r = run({"firmware", "recover", "--yes"});
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains("Say which with --kind transmitter or --kind repeater.")) << r;
    // Only a transmitter or a repeater can be recovered; receiver is refused with exit 4.
    const CliResult wrong = run({"firmware", "recover", "--yes", "--kind", "receiver"});
    EXPECT_EQ(wrong.exitCode, 4) << wrong;
    EXPECT_TRUE(wrong.err.contains("is a transmitter or a repeater, not a receiver.")) << wrong;
    EXPECT_TRUE(m_player->inBootloader());
}

TEST_F(CliFirmwareTest, RecoverWithNoBootloader_ExitThree)
{
    // No plugIn here, so nothing is on the bus and m_player stays null.
    const CliResult r = run({"firmware", "recover", "--yes", "--kind", "transmitter"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("No device is waiting in its boot loader.")) << r;
}

} // namespace
