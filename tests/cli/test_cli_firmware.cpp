// firmware update and firmware recover as processes: a transmitter at V1.34 on the
// simulated USB bus with its boot loader behind the control socket, and the stand-in
// flasher in the firmware folder, as the window's update tests have them.
#include "cli_fixture.h"
#include "control_usb_device.h"
#include "firmware/firmware_fixture.h" // validHex()

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using tksim::DeviceSimulator;
using tksim::UsbDevicePlayer;

namespace
{

QJsonObject jsonOf(const QByteArray &out)
{
    return QJsonDocument::fromJson(out).object();
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CliFirmwareTest : public CliTest
{
protected:
    CliFirmwareTest()
    {
        m_extraEnv.insert("TKMOBIL_SIM_BUS", m_dir.path() + "/bus");
        m_extraEnv.insert("TKMOBIL_UDEV_RULES_DIRS", m_dir.path() + "/rules");
        // The player in this process and the flasher under the command line share it.
        qputenv("TKMOBIL_SIM_CONTROL", (m_dir.path() + "/control").toUtf8());
        QDir().mkpath(folder());
        QDir().mkpath(m_dir.path() + "/rules");
        QFile(m_dir.path() + "/rules/60-tkmobil.rules").open(QIODevice::WriteOnly);
        // Named in the private Config.ini: one lying in the firmware folder would never run.
        const QString flasher = m_dir.path() + "/dfu-programmer";
        QFile::link(qEnvironmentVariable("TK_BIN_DIR") + "/tkmobil-sim-flasher", flasher);
        writeConfig("[Application]\nFlasherPath=" + flasher.toUtf8() + "\n");
        put("TX8_V01.35.hex", validHex());
    }
    ~CliFirmwareTest() override { qunsetenv("TKMOBIL_SIM_CONTROL"); }

public:
    QString folder() const { return documents() + "FWUpdate/"; }
    void put(const QString &name, const QByteArray &content)
    {
        QFile file(folder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The external flasher asked for in Config.ini, but none in the firmware folder and none
    // on PATH to fall back on (with Flasher=auto the built-in client would take its place).
    void removeForcedFlasher()
    {
        m_extraEnv.insert("PATH", m_dir.path() + "/rules");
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

protected:
    // The transmitter at V1.34, announced once the command line listens on the bus.
    DeviceSimulator &plugIn(bool inBootloader = false)
    {
        DeviceSimulator &sim = device(deTX8);
        sim.setVersionLine("0122");
        m_player = UsbDevicePlayer::play(sim, m_dir.path() + "/bus", 300, &m_owner, inBootloader);
        return sim;
    }

    QObject m_owner;
    UsbDevicePlayer *m_player = nullptr;
};

TEST_F(CliFirmwareTest, NewerImage_WrittenStartedAndIdentifiedWithTheNewVersion)
{
    DeviceSimulator &sim = plugIn();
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
    EXPECT_TRUE(doc["log"].toString().startsWith(documents() + "Logs/Update_"));
    // Not a terminal: one line for each step.
    EXPECT_TRUE(r.err.contains("Waiting for device .\nWriting ROM.\nReset....\n")) << r;
    EXPECT_TRUE(received(sim).startsWith("*D*V*|*U")) << received(sim).toStdString();
    EXPECT_FALSE(m_player->inBootloader());
}

TEST_F(CliFirmwareTest, GivenImageWithEeprom_BothWrittenWhateverTheCatalogueWouldChoose)
{
    put("TX8_V01.36.hex", validHex());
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
    EXPECT_TRUE(log.contains("Writing EEPROM.")) << log.toStdString();
}

TEST_F(CliFirmwareTest, NoNewerImage_SaysSoAndSendsNothingMore)
{
    QFile::remove(folder() + "TX8_V01.35.hex");
    DeviceSimulator &sim = plugIn();
    const CliResult r = run({"firmware", "update", "--yes", "--port", port()});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.err, "No image is newer than the firmware 1.34 of the transmitter on " +
                         port().toUtf8() + ".\n");
    EXPECT_EQ(received(sim), "*D*V*|");
}

struct RefusedCase {
    const char *name;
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
    GetParam().arrange(*this);
    DeviceSimulator &sim = plugIn();
    QStringList arguments{"firmware", "update", "--yes", "--port", port()};
    for (const QString &argument : GetParam().arguments)
        arguments << QString(argument).replace('@', folder());
    const CliResult r = run(arguments);
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains(GetParam().reason)) << r;
    EXPECT_FALSE(received(sim).contains("*U"));
    EXPECT_FALSE(m_player->inBootloader());
}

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
                                  "--eeprom needs"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CliFirmwareTest, FailedWrite_ExitOneWithTheRecoverHint_ThenRecoverFinishesTheUpdate)
{
    plugIn();
    m_extraEnv.insert("TKMOBIL_FLASHER_FAIL", "partial");
    const CliResult failed = run({"firmware", "update", "--yes", "--port", port()});
    EXPECT_EQ(failed.exitCode, 1) << failed;
    EXPECT_TRUE(failed.err.contains("stays in its boot loader")) << failed;
    EXPECT_TRUE(failed.err.contains("tkmobil-cli firmware recover")) << failed;
    ASSERT_TRUE(m_player->inBootloader());
    EXPECT_FALSE(m_player->applicationValid());

    m_extraEnv.remove("TKMOBIL_FLASHER_FAIL");
    // The kind is the one the update log names; the image the newest for it.
    const CliResult recovered = run({"firmware", "recover", "--yes", "--json"});
    ASSERT_EQ(recovered.exitCode, 0) << recovered;
    const QJsonObject doc = jsonOf(recovered.out);
    EXPECT_EQ(doc["kind"].toString(), "transmitter");
    EXPECT_EQ(doc["version"].toString(), "1.35");
    EXPECT_TRUE(m_player->applicationValid());
    EXPECT_FALSE(m_player->inBootloader());
}

TEST_F(CliFirmwareTest, RecoverWithoutALastUpdate_AsksForTheKind)
{
    plugIn(true);
    const CliResult r = run({"firmware", "recover", "--yes"});
    EXPECT_EQ(r.exitCode, 4) << r;
    EXPECT_TRUE(r.err.contains("Say which with --kind transmitter or --kind repeater.")) << r;
    const CliResult wrong = run({"firmware", "recover", "--yes", "--kind", "receiver"});
    EXPECT_EQ(wrong.exitCode, 4) << wrong;
    EXPECT_TRUE(wrong.err.contains("is a transmitter or a repeater, not a receiver.")) << wrong;
    EXPECT_TRUE(m_player->inBootloader());
}

TEST_F(CliFirmwareTest, RecoverWithNoBootloader_ExitThree)
{
    const CliResult r = run({"firmware", "recover", "--yes", "--kind", "transmitter"});
    EXPECT_EQ(r.exitCode, 3) << r;
    EXPECT_TRUE(r.err.contains("No device is waiting in its boot loader.")) << r;
}

} // namespace
