#include "app/tk_error.h"
#include "sequence_fixture.h"

namespace
{

struct DialectCase {
    const char *version;
    QStringList applicationLines; // after "Writing ROM." and H; %F the flasher, %H the image
    QString startLine;
};

class UpdateDialectTest : public SequenceTest, public ::testing::WithParamInterface<DialectCase>
{
};

TEST_P(UpdateDialectTest, NewerImage_WrittenAndStarted)
{
    const DialectCase &c = GetParam();
    qputenv("TKMOBIL_FLASHER_VERSION", c.version);
    m_config.writeBool("Flash_ShowMonitor", true);
    const QString image = put("TX8_V01.35.hex", validHex());

    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Armed);
    EXPECT_EQ(m_sequence.filelabel(), "Firmware V01.35 ready for flashing");
    m_sequence.ActionStartUpdateExecute();

    EXPECT_EQ(m_main.updateCommands, 1);
    EXPECT_EQ(m_main.monitorShown, 1);
    QStringList expected{"Writing ROM.", image};
    for (const QString &line : c.applicationLines)
        expected.append(QString(line).replace("%F", flasher()).replace("%H", image));
    expected += {"Reset....", QString(c.startLine).replace("%F", flasher())};
    EXPECT_TRUE(containsInOrder(log(), expected));
    EXPECT_TRUE(log().first().startsWith("Waiting for device .."));
    EXPECT_FALSE(m_sequence.monitorText().contains("Writing EEPROM."));
    EXPECT_TRUE(m_sequence.succeeded());
    EXPECT_EQ(m_sequence.filelabel(), "Update completed successfully!");
    EXPECT_EQ(m_sequence.processLabel(), "Reset....");
    EXPECT_TRUE(m_sequence.startEnabled());
    EXPECT_FALSE(m_sequence.running());
    EXPECT_FALSE(m_sequence.ProgressTimer.isActive());
    // The boot-loader wait in 1000 ms steps, then 100 ms after the write, 3000 ms before the
    // start.
    EXPECT_EQ(m_waits.first(), FlashingSequence::kBootloaderPollMs);
    EXPECT_EQ(
        m_waits.mid(m_waits.size() - 2),
        (QList<std::uint32_t>{FlashingSequence::kAfterWriteMs, FlashingSequence::kBeforeStartMs}));
    ASSERT_TRUE(launched());
    EXPECT_TRUE(m_bootloader.requests.contains("flashed 1 35"));
}

INSTANTIATE_TEST_SUITE_P(
    Dialects, UpdateDialectTest,
    ::testing::Values(
        DialectCase{"0.7.2",
                    {"%F atxmega64A3U flash --force --suppress-bootloader-mem "
                     "--suppress-validation \"%H\"",
                     "[>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>>]  Success"},
                    "%F atxmega64A3U launch --no-reset"},
        DialectCase{"0.6.1",
                    {"%F atxmega64A3U erase",
                     "%F atxmega64A3U flash --suppress-bootloader-mem --suppress-validation \"%H\"",
                     "16 bytes used (0.02%)"},
                    "%F atxmega64A3U start"}),
    [](const auto &info) { return info.param.version[2] == '7' ? "Current" : "Legacy06"; });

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
    const QString eep = m_folder + "TX8_V01.35.eep";
    if (!c.eep.isNull())
        put("TX8_V01.35.eep", c.eep);

    showAndRun(image);

    EXPECT_EQ(m_main.updateCommands, 1);
    const QString eepromLine =
        flasher() + " atxmega64A3U flash --force --eeprom --suppress-validation \"" + eep + '"';
    if (c.written)
        EXPECT_TRUE(
            containsInOrder(log(), {"Writing ROM.", "Writing EEPROM.", eepromLine, "Reset...."}));
    else
        EXPECT_FALSE(m_sequence.monitorText().contains("EEPROM"));
    EXPECT_TRUE(m_sequence.succeeded());
}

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
    bool succeeded;
};

class WriteOutcomeTest : public SequenceTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(WriteOutcomeTest, StartCommandGivenWhateverTheWritePrinted)
{
    const OutcomeCase &c = GetParam();
    qputenv("TKMOBIL_FLASHER_VERSION", c.version);
    qputenv("TKMOBIL_FLASHER_FAIL", c.failing);
    put("TX8_V01.35.hex", validHex());
    if (c.eeprom) {
        put("TX8_V01.35.xxx", "[eeprom]\nMinFirmware=V01.35\n");
        put("TX8_V01.35.eep", validHex());
    }
    showAndRun();
    EXPECT_EQ(m_sequence.succeeded(), c.succeeded);
    EXPECT_EQ(m_sequence.filelabel() == "Update completed successfully!", c.succeeded);
    EXPECT_TRUE(launched());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteOutcomeTest,
    ::testing::Values(OutcomeCase{"FailedWrite", "0.7.2", "application", false, false},
                      // Each write must show its own " Success": the EEPROM's cannot cover
                      // a failed application write.
                      OutcomeCase{"OnlyEepromWorked", "0.7.2", "application", true, false},
                      OutcomeCase{"OnlyApplicationWorked", "0.7.2", "eeprom", true, false},
                      OutcomeCase{"BothWorked", "0.7.2", "", true, true},
                      OutcomeCase{"LegacyFailedWrite", "0.6.1", "application", false, false},
                      OutcomeCase{"LegacyFailedEeprom", "0.6.1", "eeprom", true, false},
                      OutcomeCase{"LegacyBothWorked", "0.6.1", "", true, true}),
    [](const auto &info) { return std::string(info.param.scenario); });

TEST_F(SequenceTest, ControllerCopiedAtStart_TargetsTheDeviceThatWasAsked)
{
    put("TX8_V01.35.hex", validHex());
    m_main.controllerAfterRemoval = atxmega128A3U;
    showAndRun();
    EXPECT_TRUE(containsInOrder(log(), {flasher() +
                                        " atxmega64A3U flash --force --suppress-bootloader-mem "
                                        "--suppress-validation \"" +
                                        m_folder + "TX8_V01.35.hex\""}));
    EXPECT_TRUE(m_sequence.succeeded());
}

TEST_F(SequenceTest, WrongTarget_NoSuccessButStarted)
{
    put("TX8_V01.35.hex", validHex());
    m_bootloader.target = "atxmega128A3U";
    showAndRun();
    EXPECT_TRUE(m_sequence.monitorText().contains("no device present"));
    EXPECT_FALSE(m_sequence.succeeded());
    EXPECT_TRUE(
        containsInOrder(log(), {"Reset....", flasher() + " atxmega64A3U launch --no-reset"}));
}

TEST_F(SequenceTest, PortClosedAtUpdateCommand_ErrorAfterClosingSteps)
{
    put("TX8_V01.35.hex", validHex());
    m_main.portOpen = false;
    EXPECT_THROW(showAndRun(), TkError);
    EXPECT_TRUE(m_bootloader.requests.isEmpty());
    EXPECT_TRUE(m_sequence.startEnabled());
    EXPECT_FALSE(m_sequence.running());
    EXPECT_FALSE(m_sequence.ProgressTimer.isActive());
}

TEST_F(SequenceTest, NoController_NothingHappens)
{
    put("TX8_V01.35.hex", validHex());
    m_main.Controller = nocontroller;
    showAndRun();
    EXPECT_EQ(m_main.updateCommands, 0);
    EXPECT_TRUE(m_bootloader.requests.isEmpty());
}

TEST_F(SequenceTest, NothingNewer_NotArmedAndNotStarted)
{
    put("TX8_V01.34.hex", validHex());
    EXPECT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Idle);
    EXPECT_EQ(m_sequence.processLabel(), "Waiting for device .");
    EXPECT_FALSE(m_sequence.startEnabled());
    m_sequence.ActionStartUpdateExecute();
    EXPECT_EQ(m_main.updateCommands, 0);
}

TEST_F(SequenceTest, ProgressBar_ReachesMaximumAfter50TicksAndStays)
{
    QList<int> values;
    for (int tick = 0; tick < 60; ++tick) {
        m_sequence.ProgressTimerTimer();
        values.append(m_sequence.progress());
    }
    EXPECT_EQ(values.at(48), 490);
    EXPECT_EQ(values.at(49), 500);
    EXPECT_EQ(values.last(), 500);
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

TEST_P(RefusedBeforeUpdateCommandTest, NothingSentAndWhySaid)
{
    const RefusalCase &c = GetParam();
    m_config.writeBool("Flash_Explicit", true);
    const QString image = put("TX8_V01.35.hex", validHex());
    c.setUp(*this);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_root.path().toUtf8()); // no flasher to fall back on
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::ChooseImage);
    m_sequence.setChosenImage(c.chosen ? image : QString());
    try {
        m_sequence.ActionStartUpdateExecute();
        ADD_FAILURE() << "the update was not refused";
    } catch (const TkError &e) {
        EXPECT_TRUE(e.message().contains(c.messageContains)) << e.message().toStdString();
    }
    qputenv("PATH", path);
    EXPECT_EQ(m_main.updateCommands, 0);
    EXPECT_TRUE(m_sequence.startEnabled());
    EXPECT_FALSE(m_sequence.running());
    EXPECT_FALSE(m_sequence.ProgressTimer.isActive());
}

void replaceFlasher(SequenceTest &t, const QByteArray &content)
{
    QFile::remove(t.folder() + "dfu-programmer");
    if (content.isNull())
        return;
    const QString path = t.put("dfu-programmer", content);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedBeforeUpdateCommandTest,
    ::testing::Values(
        RefusalCase{"NoFlasher", [](SequenceTest &t) { replaceFlasher(t, QByteArray()); },
                    "was found neither in the firmware folder"},
        RefusalCase{"FlasherNotStartable",
                    [](SequenceTest &t) {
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
                        t.config().writeBool("Flash_EEPROM", true);
                        t.put("TX8_V01.35.eep", ":0100000055AA\n");
                    },
                    "TX8_V01.35.eep"}),
    [](const auto &info) { return std::string(info.param.scenario); });

TEST_F(SequenceTest, NewestEntryIsAFolder_RefusedBeforeUpdateCommand)
{
    put("TX8_V01.35.hex", validHex());
    ASSERT_TRUE(QDir().mkpath(m_folder + "TX8_V01.40.hex"));
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::Armed);
    EXPECT_THROW(m_sequence.ActionStartUpdateExecute(), TkError);
    EXPECT_EQ(m_main.updateCommands, 0);
}

TEST_F(SequenceTest, NothingChosen_NotArmed)
{
    m_config.writeBool("Flash_Explicit", true);
    ASSERT_EQ(m_sequence.prepare(), FlashingSequence::Preparation::ChooseImage);
    EXPECT_TRUE(m_sequence.startEnabled()) << "explicit flashing with an empty folder";
    EXPECT_FALSE(m_sequence.setChosenImage(QString()));
    EXPECT_EQ(m_sequence.filelabel(), "No firmware file was selected.");
}

} // namespace
