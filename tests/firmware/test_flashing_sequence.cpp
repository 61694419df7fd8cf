/*
 * Drives FlashingSequence end to end through SequenceTest. Its m_main plays the device's
 * application, m_bootloader records the flasher requests, and a flasher steered by
 * TKMOBIL_FLASHER_* environment variables writes. A run goes through prepare and startUpdate (or
 * showAndRun), the update command, the wait for the boot loader, the application write, the EEPROM
 * write when it is due, and the launch. Results are read from the monitor log, report(), phase()
 * and the boot loader's requests. The tests fix which failures leave the device Stranded with
 * Retry offered, which checks refuse before anything is sent, and how the outcome follows a later
 * identification.
 */
#include "app/tk_error.h"
#include "sequence_fixture.h"

namespace
{

// dfu-programmer 0.7 or later, chosen in Config.ini: the three command lines, judged by
// " Success", with the window's and the log's word that it cannot protect against a cut.
TEST_F(SequenceTest, NewerImageThroughDfuProgrammer_WrittenAndStarted)
{
    // With the monitor setting on, the monitor must be shown exactly once.
    m_config.writeBool("Flash_ShowMonitor", true);
    const QString image = put("TX8_V01.35.hex", validHex());
    QList<int> progress;
    QObject::connect(&m_sequence.report(), &FlashingReport::progressChanged,
                     [&progress](int value) { progress.append(value); });

    // Without explicit flashing, a newer image arms the sequence, and the label uses the file's
    // V01.35 form.
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Armed);
    EXPECT_EQ(m_sequence.report().filelabel(), "Firmware V01.35 ready for flashing");
    m_sequence.startUpdate();

    EXPECT_EQ(m_main.updateCommands, 1);
    EXPECT_EQ(m_main.monitorShown, 1);
    EXPECT_TRUE(containsInOrder(log(), {"Writing ROM.", image,
                                        flasher() +
                                            " atxmega64A3U flash --force --suppress-bootloader-mem "
                                            "--suppress-validation \"" +
                                            image + '"',
                                        "[>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>]  Success", "Reset....",
                                        flasher() + " atxmega64A3U launch --no-reset"}));
    // The log opens with the boot-loader wait, before anything is written.
    EXPECT_TRUE(log().first().startsWith("Waiting for device .."));
    EXPECT_FALSE(m_sequence.report().monitorText().contains("Writing EEPROM."));
    EXPECT_TRUE(m_sequence.succeeded());
    EXPECT_EQ(m_sequence.report().filelabel(), "Update completed successfully!");
    EXPECT_EQ(m_sequence.report().processLabel(), "Reset....");
    EXPECT_TRUE(m_sequence.report().startEnabled());
    EXPECT_FALSE(m_sequence.running());
    // The flasher's phases drive the bar, not a timer.
    EXPECT_EQ(m_sequence.report().progress(), FlashingReport::kProgressMax);
    EXPECT_TRUE(progress.contains(0));
    EXPECT_TRUE(
        m_sequence.report().warning().contains("cannot protect the device against a power cut"));
    // The boot-loader wait in 1000 ms steps, then 3000 ms before the start.
    EXPECT_EQ(m_waits.first(), BootloaderWait::kPollMs);
    EXPECT_EQ(m_waits.last(), FlashingSequence::kBeforeStartMs);
    ASSERT_TRUE(launched());
    // The boot loader saw the version of the image that was written, 1.35.
    EXPECT_TRUE(m_bootloader.requests.contains("flashed 1 35"));
}

struct EepromCase {
    const char *scenario;
    QByteArray info; // TX8_V01.35.xxx; null: none
    bool explicitFlashing;
    bool flashEeprom;
    QByteArray eep; // TX8_V01.35.eep; null: none
    bool written;
};

class EepromStepTest : public SequenceTest, public ::testing::WithParamInterface<EepromCase>
{
};

TEST_P(EepromStepTest, WrittenAfterTheApplicationWhenDue)
{
    const EepromCase &c = GetParam();
    m_config.writeBool("Flash_Explicit", c.explicitFlashing);
    m_config.writeBool("Flash_EEPROM", c.flashEeprom);
    const QString image = put("TX8_V01.35.hex", validHex());
    if (!c.info.isNull())
        put("TX8_V01.35.xxx", c.info);
    // The path is built even when no .eep is put, so the expected EEPROM command line exists for
    // every case.
    const QString eep = m_folder + "TX8_V01.35.eep";
    if (!c.eep.isNull())
        put("TX8_V01.35.eep", c.eep);

    showAndRun(image);

    EXPECT_EQ(m_main.updateCommands, 1);
    const QString eepromLine =
        flasher() + " atxmega64A3U flash --force --eeprom --suppress-validation \"" + eep + '"';
    // When due, the EEPROM is written after the application and before the start; when not due, no
    // EEPROM line appears at all.
    if (c.written)
        EXPECT_TRUE(containsInOrder(log(), {"Writing ROM.", image, eep, eepromLine, "Reset...."}));
    else
        EXPECT_FALSE(m_sequence.report().monitorText().contains("EEPROM"));
    EXPECT_TRUE(m_sequence.succeeded());
}

// Traced: MinFirmware V01.35 lies above the device's 1.34, so the EEPROM is written without any
// choice. V00.01 is not above it, but explicit flashing with Flash_EEPROM on writes it anyway,
// though only when a .eep file exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, EepromStepTest,
    ::testing::Values(
        EepromCase{"MinFirmwareAboveDevice", "[eeprom]\nMinFirmware=V01.35\n", false, false,
                   validHex(), true},
        EepromCase{"ExplicitChoice", "[eeprom]\nMinFirmware=V00.01\n", true, true, validHex(),
                   true},
        EepromCase{"ExplicitChoiceWithoutEepFile", QByteArray(), true, true, QByteArray(), false},
        EepromCase{"ExplicitWithoutChoice", QByteArray(), true, false, validHex(), false},
        // Not to be written, so its contents do not matter.
        EepromCase{"InvalidButNotDue", QByteArray(), false, false, "garbage", false}),
    [](const auto &info) { return std::string(info.param.scenario); });

struct OutcomeCase {
    const char *scenario;
    const char *version;
    const char *failing; // TKMOBIL_FLASHER_FAIL
    bool eeprom;         // MinFirmware asks for the EEPROM
    FlashingSequence::Phase phase;
};

class WriteOutcomeTest : public SequenceTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

// A half-written image must never be started: a device running a broken application may
// not reach its boot loader again.
TEST_P(WriteOutcomeTest, StartedOnlyAfterEveryWriteWorked)
{
    using Phase = FlashingSequence::Phase;
    const OutcomeCase &c = GetParam();
    // Every case uses 0.7.2, so the Current dialect and its " Success" check judge each write.
    qputenv("TKMOBIL_FLASHER_VERSION", c.version);
    qputenv("TKMOBIL_FLASHER_FAIL", c.failing);
    put("TX8_V01.35.hex", validHex());
    if (c.eeprom) {
        put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
        put("TX8_V01.35.eep", validHex());
    }
    showAndRun();
    EXPECT_EQ(m_sequence.phase(), c.phase) << m_sequence.report().outcome().toStdString();
    // The success label appears exactly when the phase is Succeeded.
    EXPECT_EQ(m_sequence.report().filelabel() == "Update completed successfully!",
              c.phase == Phase::Succeeded);
    if (c.phase == Phase::Succeeded) {
        EXPECT_TRUE(launched());
        return;
    }
    // A failed run never reaches the start step: there is no Reset line and no launch request, and
    // Retry is offered while the device sits in its boot loader.
    EXPECT_FALSE(m_sequence.report().monitorText().contains("Reset...."));
    EXPECT_FALSE(m_bootloader.requests.contains("launch"));
    EXPECT_TRUE(m_sequence.retryAvailable());
    EXPECT_TRUE(m_sequence.report().outcome().contains("stays in its boot loader"));
    EXPECT_TRUE(m_sequence.report().outcome().contains("Retry"));
}

// A failed EEPROM write after a good application still strands the device, so the start needs
// every due write to have worked.
INSTANTIATE_TEST_SUITE_P(Cases, WriteOutcomeTest,
                         ::testing::Values(OutcomeCase{"FailedWrite", "0.7.2", "application", false,
                                                       FlashingSequence::Phase::Stranded},
                                           OutcomeCase{"PartialWrite", "0.7.2", "partial", false,
                                                       FlashingSequence::Phase::Stranded},
                                           OutcomeCase{"FailedWriteEepromDue", "0.7.2",
                                                       "application", true,
                                                       FlashingSequence::Phase::Stranded},
                                           OutcomeCase{"OnlyApplicationWorked", "0.7.2", "eeprom",
                                                       true, FlashingSequence::Phase::Stranded},
                                           OutcomeCase{"BothWorked", "0.7.2", "", true,
                                                       FlashingSequence::Phase::Succeeded}),
                         [](const auto &info) { return std::string(info.param.scenario); });

TEST_F(SequenceTest, ApplicationWriteFailed_NoEepromWrittenOverIt)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.hex", validHex());
    put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
    put("TX8_V01.35.eep", validHex());
    showAndRun();
    // The EEPROM step runs only after a good application write.
    EXPECT_FALSE(m_sequence.report().monitorText().contains("--eeprom"))
        << "nothing more is written over a failed application";
}

// The flash target is the boot loader that arrived: a repeater identified as atxmega128A3U
// arrives as boot loader 2FE5, which only answers to atxmega64A3U.
struct TargetCase {
    const char *scenario;
    Microcontroller identified;
    Microcontroller bootloader;
};

class FlashTargetTest : public SequenceTest, public ::testing::WithParamInterface<TargetCase>
{
};

TEST_P(FlashTargetTest, TakenFromTheBootloaderThatArrived)
{
    const TargetCase &c = GetParam();
    put("RP8_V01.35.hex", validHex());
    m_main.deviceVersion = {deRepeater8, 1, 34};
    m_main.identifiedController = c.identified;
    m_main.controllerAfterRemoval = nocontroller;
    m_main.bootloader = c.bootloader;
    // The boot loader only answers to its own target name, so a command built for the identified
    // controller would fail.
    m_bootloader.target = controllerTargetName(c.bootloader);
    showAndRun();
    const QString target = controllerTargetName(c.bootloader);
    EXPECT_TRUE(containsInOrder(
        log(), {flasher() + ' ' + target +
                    " flash --force --suppress-bootloader-mem --suppress-validation \"" + m_folder +
                    "RP8_V01.35.hex\"",
                flasher() + ' ' + target + " launch --no-reset"}));
    EXPECT_TRUE(m_sequence.succeeded()) << m_sequence.report().outcome().toStdString();
    EXPECT_TRUE(launched());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlashTargetTest,
    ::testing::Values(TargetCase{"IdentifiedAs128ArrivesAs64", atxmega128A3U, atxmega64A3U},
                      TargetCase{"IdentifiedAs64ArrivesAs128", atxmega64A3U, atxmega128A3U},
                      TargetCase{"Same", atxmega64A3U, atxmega64A3U}),
    [](const auto &info) { return std::string(info.param.scenario); });

TEST_F(SequenceTest, FlasherFindsNoDevice_StrandedWithWhatToCheck)
{
    put("TX8_V01.35.hex", validHex());
    // No target matches "none", so the flasher finds no device; the outcome names the checks to
    // make.
    m_bootloader.target = "none";
    showAndRun();
    EXPECT_TRUE(m_sequence.report().monitorText().contains("no device present"));
    EXPECT_EQ(m_sequence.phase(), FlashingSequence::Phase::Stranded);
    EXPECT_TRUE(m_sequence.report().outcome().contains("plug it in again"));
    EXPECT_TRUE(m_sequence.report().outcome().contains("udev rules"));
    EXPECT_FALSE(m_bootloader.requests.contains("launch"));
}

TEST_F(SequenceTest, RetryAfterAFailedWrite_WritesTheSameImageAndStarts)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "partial");
    const QString image = put("TX8_V01.35.hex", validHex());
    showAndRun();
    ASSERT_TRUE(m_sequence.retryAvailable());
    qunsetenv("TKMOBIL_FLASHER_FAIL");
    m_sequence.retry();
    // Retry writes directly, because the device is still in its boot loader after the failed
    // write.
    EXPECT_EQ(m_main.updateCommands, 1) << "the device is in its boot loader already";
    EXPECT_TRUE(m_sequence.succeeded()) << m_sequence.report().outcome().toStdString();
    EXPECT_EQ(m_sequence.report().monitorText().count("Writing ROM."), 2);
    EXPECT_TRUE(
        containsInOrder(log(), {"Writing ROM.", image, "Writing ROM.", image, "Reset...."}));
    EXPECT_TRUE(launched());
}

TEST_F(SequenceTest, RetryAfterTheBootloaderLeft_WaitsForItToComeBack)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.hex", validHex());
    showAndRun();
    qunsetenv("TKMOBIL_FLASHER_FAIL");
    m_sequence.bootloaderLeft();
    // The arrival is scheduled 50 ms ahead, so it can only be delivered while retry is waiting for
    // it.
    QTimer::singleShot(50, [this] { m_sequence.bootloaderArrived(atxmega64A3U); });
    m_sequence.retry();
    EXPECT_TRUE(m_sequence.succeeded()) << m_sequence.report().outcome().toStdString();
    EXPECT_TRUE(launched());
}

// A device that did not take "*U" would otherwise be waited for without end.
TEST_F(SequenceTest, DeviceStaysInItsApplication_WaitEndsAndTheOutcomeSaysSo)
{
    put("TX8_V01.35.hex", validHex());
    m_main.bootloaderArrives = false;
    m_main.applicationStays = true;

    showAndRun();

    EXPECT_EQ(m_sequence.phase(), FlashingSequence::Phase::Aborted);
    EXPECT_TRUE(m_sequence.report().outcome().contains("did not go into its boot loader"))
        << m_sequence.report().outcome().toStdString();
    // The wait polls kLeavePolls times, kPollMs each, then gives up instead of waiting further.
    EXPECT_EQ(m_waits, QList<std::uint32_t>(BootloaderWait::kLeavePolls, BootloaderWait::kPollMs));
    EXPECT_TRUE(m_bootloader.requests.isEmpty()) << "no flasher may run";
    EXPECT_TRUE(m_sequence.report().startEnabled());

    // It leaves late after all: the update offers to write it.
    m_sequence.bootloaderArrived(atxmega64A3U);
    EXPECT_TRUE(m_sequence.retryAvailable());
}

TEST_F(SequenceTest, DeviceFoundInItsBootloader_WrittenAndStartedWithoutUpdateCommand)
{
    const QString image = put("RP8_V01.35.hex", validHex());
    m_main.identifiedController = nocontroller;
    // recover starts from a boot loader that is already there, so no update command is sent, and
    // the version recorded after flashing is still 1.35.
    m_sequence.recover(deRepeater8, image, atxmega64A3U, {deRepeater8, 0, 0});
    EXPECT_EQ(m_main.updateCommands, 0);
    EXPECT_TRUE(
        containsInOrder(log(), {"Writing ROM.", image,
                                flasher() +
                                    " atxmega64A3U flash --force --suppress-bootloader-mem "
                                    "--suppress-validation \"" +
                                    image + '"',
                                "Reset....", flasher() + " atxmega64A3U launch --no-reset"}));
    EXPECT_TRUE(m_sequence.succeeded());
    EXPECT_TRUE(launched());
    EXPECT_TRUE(m_bootloader.requests.contains("flashed 1 35"));
}

TEST_F(SequenceTest, Identified_OutcomeNamesTheVersionTheDeviceReports)
{
    put("TX8_V01.35.hex", validHex());
    showAndRun();
    ASSERT_TRUE(m_sequence.succeeded());
    m_sequence.applicationIdentified({deTX8, 1, 35});
    // The outcome names the version the device reports, in the badge form V1.35.
    EXPECT_EQ(m_sequence.report().outcome(),
              "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(launched());
}

// A device can come back and be identified before the start command has ended.
TEST_F(SequenceTest, IdentifiedWhileTheStartCommandRuns_OutcomeNamesTheVersion)
{
    put("TX8_V01.35.hex", validHex());
    // The identification is posted with a zero timer, so it arrives from the event loop after the
    // Starting signal has been handled, while the start command still runs.
    QObject::connect(&m_sequence, &FlashingSequence::phaseChanged, &m_sequence,
                     [this](FlashingSequence::Phase phase) {
                         if (phase == FlashingSequence::Phase::Starting)
                             QTimer::singleShot(0, &m_sequence, [this] {
                                 m_sequence.applicationIdentified({deTX8, 1, 35});
                             });
                     });
    showAndRun();
    EXPECT_EQ(m_sequence.report().outcome(),
              "Update completed successfully! The device now runs firmware V1.35.");
    EXPECT_TRUE(launched());
}

TEST_F(SequenceTest, IdentifiedWithAnotherVersion_OutcomeSaysSo)
{
    put("TX8_V01.35.hex", validHex());
    showAndRun();
    m_sequence.applicationIdentified({deTX8, 1, 34});
    EXPECT_TRUE(m_sequence.report().outcome().contains("reports firmware V1.34 instead of V1.35"));
    EXPECT_TRUE(launched());
}

TEST_F(SequenceTest, EveryUpdate_LeavesAPlainTextLogWithTheFlasherOutput)
{
    // The failing write gives the log the flasher's own error text to check for.
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.hex", validHex());
    showAndRun();
    const QFileInfo file(m_sequence.report().logFilePath());
    // Logs sit beside the firmware folder's root, and the file name ends with the device kind.
    EXPECT_EQ(file.dir().path(), m_root.path() + "/Logs");
    EXPECT_TRUE(file.fileName().startsWith("Update_"));
    EXPECT_TRUE(file.fileName().endsWith("_TX8.log"));
    QFile log(file.filePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("Device: TX8 V1.34"));
    EXPECT_TRUE(text.contains("Memory write error.")) << "the flasher's own output";
    EXPECT_TRUE(text.contains(m_sequence.report().outcome()));
}

TEST_F(SequenceTest, PortClosedAtUpdateCommand_ErrorAfterClosingSteps)
{
    put("TX8_V01.35.hex", validHex());
    m_main.portOpen = false;
    // The closed port throws only after the sequence has reset its state, so Start is enabled
    // again and nothing is running.
    EXPECT_THROW(showAndRun(), TkError);
    EXPECT_TRUE(m_bootloader.requests.isEmpty());
    EXPECT_TRUE(m_sequence.report().startEnabled());
    EXPECT_FALSE(m_sequence.running());
}

TEST_F(SequenceTest, NoController_NothingHappens)
{
    put("TX8_V01.35.hex", validHex());
    // Without an identified controller there is no target, so nothing is sent.
    m_main.identifiedController = nocontroller;
    showAndRun();
    EXPECT_EQ(m_main.updateCommands, 0);
    EXPECT_TRUE(m_bootloader.requests.isEmpty());
}

TEST_F(SequenceTest, NothingNewer_NotArmedAndNotStarted)
{
    put("TX8_V01.34.hex", validHex());
    // With no newer image, the sequence stays Idle, Start stays disabled, and a startUpdate call
    // sends nothing.
    EXPECT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Idle);
    EXPECT_EQ(m_sequence.report().processLabel(), "Waiting for device .");
    EXPECT_FALSE(m_sequence.report().startEnabled());
    m_sequence.startUpdate();
    EXPECT_EQ(m_main.updateCommands, 0);
}

TEST_F(SequenceTest, RetryAfterAFailedWrite_ClearsTheOldOutcomeWhileItRuns)
{
    qputenv("TKMOBIL_FLASHER_FAIL", "application");
    put("TX8_V01.35.hex", validHex());
    showAndRun();
    ASSERT_FALSE(m_sequence.report().outcome().isEmpty());
    qunsetenv("TKMOBIL_FLASHER_FAIL");
    QStringList outcomesWhileWriting;
    QObject::connect(&m_sequence, &FlashingSequence::phaseChanged, &m_sequence,
                     [this, &outcomesWhileWriting](FlashingSequence::Phase phase) {
                         // The outcome is sampled when writing begins; it must already be empty
                         // then, not only after success.
                         if (phase == FlashingSequence::Phase::Writing)
                             outcomesWhileWriting.append(m_sequence.report().outcome());
                     });

    m_sequence.retry();

    EXPECT_EQ(outcomesWhileWriting, QStringList{QString()});
    EXPECT_TRUE(m_sequence.succeeded());
    EXPECT_TRUE(launched());
}

// Whatever the device would need after "*U" is checked first; nothing is sent when it fails.
struct RefusalCase {
    const char *scenario;
    std::function<void(SequenceTest &)> setUp;
    const char *messageContains;
    bool chosen = true; // an image chosen in explicit flashing
};

class RefusedBeforeUpdateCommandTest : public SequenceTest,
                                       public ::testing::WithParamInterface<RefusalCase>
{
};

// Each case breaks one precondition after explicit flashing is on and the image is in place. The
// message of the TkError must match the outcome the report keeps.
TEST_P(RefusedBeforeUpdateCommandTest, NothingSentAndWhySaid)
{
    const RefusalCase &c = GetParam();
    m_config.writeBool("Flash_Explicit", true);
    const QString image = put("TX8_V01.35.hex", validHex());
    c.setUp(*this);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_root.path().toUtf8()); // no flasher to fall back on
    // Explicit flashing makes prepare ask for a choice even when a newer image exists.
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::ChooseImage);
    m_sequence.setChosenImage(c.chosen ? image : QString());
    try {
        m_sequence.startUpdate();
        ADD_FAILURE() << "the update was not refused";
    } catch (const TkError &e) {
        EXPECT_TRUE(e.message().contains(c.messageContains)) << e.message().toStdString();
    }
    qputenv("PATH", path);
    EXPECT_EQ(m_main.updateCommands, 0);
    EXPECT_TRUE(m_bootloader.requests.isEmpty());
    EXPECT_EQ(m_sequence.phase(), FlashingSequence::Phase::Refused);
    EXPECT_TRUE(m_sequence.report().outcome().contains(c.messageContains));
    EXPECT_TRUE(m_sequence.report().startEnabled());
    EXPECT_FALSE(m_sequence.running());
}

void replaceFlasher(SequenceTest &t, const QByteArray &content)
{
    // A null content only removes the flasher, which leaves the configured path pointing at
    // nothing.
    const QString path = t.standInFlasher();
    QFile::remove(path);
    if (content.isNull())
        return;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBeforeUpdateCommandTest,
    ::testing::Values(
        RefusalCase{"NoFlasher", [](SequenceTest &t) { replaceFlasher(t, QByteArray()); },
                    "but that is no program that can be run"},
        RefusalCase{"FlasherNotStartable",
                    [](SequenceTest &t) {
                        // Split so that \x7f does not absorb the E as a further hex digit.
                        replaceFlasher(t, "\x7f"
                                          "ELF broken");
                    },
                    "could not be started"},
        RefusalCase{"NothingChosen", [](SequenceTest &) {}, "No firmware file was selected", false},
        RefusalCase{
            "BadChecksum",
            [](SequenceTest &t) { t.put("TX8_V01.35.hex", ":0100000055AB\n:00000001FF\n"); },
            "wrong checksum"},
        RefusalCase{"NoEndRecord",
                    [](SequenceTest &t) { t.put("TX8_V01.35.hex", ":0100000055AA\n"); },
                    "end record is missing"},
        RefusalCase{"EepromDueButInvalid",
                    [](SequenceTest &t) {
                        // Flash_EEPROM under explicit flashing makes the EEPROM due, and this .eep
                        // lacks its end record, so the refusal names that file.
                        t.config().writeBool("Flash_EEPROM", true);
                        t.put("TX8_V01.35.eep", ":0100000055AA\n");
                    },
                    "TX8_V01.35.eep"},
        // 0.6.1 drops the top of the application section without a word.
        RefusalCase{"FlasherTooOld",
                    [](SequenceTest &) { qputenv("TKMOBIL_FLASHER_VERSION", "0.6.1"); },
                    "top 4 KiB (atxmega64A3U) or 8 KiB (atxmega128A3U)"},
        RefusalCase{"ImageLargerThanTheApplicationSection",
                    [](SequenceTest &t) {
                        // The type 04 record sets the upper address to 0x0001 (checksum 0x100 −
                        // 0x07 = F9), so the data lands at 0x10000, past 64 KiB.
                        t.put("TX8_V01.35.hex",
                              ":020000040001F9\n:10000000000102030405060708090A0B0C0D0E0F78\n"
                              ":00000001FF\n");
                    },
                    "beyond the application section of the atxmega64A3U"},
        RefusalCase{"BootloaderNotReachable",
                    [](SequenceTest &t) { t.bootloaderReachable = false; }, "60-tkmobil.rules"},
        RefusalCase{"UnknownFlasherSetting",
                    [](SequenceTest &t) { t.config().writeString("Flasher", "dfu-util"); },
                    "Flasher=dfu-util"}),
    [](const auto &info) { return std::string(info.param.scenario); });

TEST_F(SequenceTest, NewestEntryIsAFolder_RefusedBeforeUpdateCommand)
{
    put("TX8_V01.35.hex", validHex());
    // The folder is listed as the newest entry, so prepare still arms; the HEX check before the
    // update command rejects it.
    ASSERT_TRUE(QDir().mkpath(m_folder + "TX8_V01.40.hex"));
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Armed);
    EXPECT_THROW(m_sequence.startUpdate(), TkError);
    EXPECT_EQ(m_main.updateCommands, 0);
}

TEST_F(SequenceTest, NothingChosen_NotArmed)
{
    m_config.writeBool("Flash_Explicit", true);
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::ChooseImage);
    // Explicit flashing enables Start even with an empty folder, and choosing nothing is refused
    // with a label saying so.
    EXPECT_TRUE(m_sequence.report().startEnabled()) << "explicit flashing with an empty folder";
    EXPECT_FALSE(m_sequence.setChosenImage(QString()));
    EXPECT_EQ(m_sequence.report().filelabel(), "No firmware file was selected.");
}

} // namespace
