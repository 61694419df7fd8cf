/*
 * Tests the layer that runs dfu-programmer. flasherCommand builds the command lines,
 * dialectFromVersionText and currentOutputShowsSuccess read the program's text,
 * FlasherOutputSplitter turns QProcess chunks into log lines, and intelHexProblem checks an image
 * before it is written. The probe tests write small shell scripts that answer --version, then
 * check which program Flasher::probe and locateFlasher accept and why they refuse one.
 * FlasherWriter is run against scripts that hang, to show that its time limits end the run and
 * report it as failed.
 */
#include "firmware/flasher.h"
#include "firmware/flasher_writer.h"
#include "firmware/intel_hex.h"

#include "app/tk_error.h"
#include "firmware_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace
{

// These paths are only strings in command lines; nothing is created at them.
const QString kProgram = QStringLiteral("/fw/dfu-programmer");
const QString kImage = QStringLiteral("/fw/TX8_V01.35.hex");
const QString kEeprom = QStringLiteral("/fw/TX8_V01.35.eep");

struct CommandCase {
    FlasherStep step;
    QString file;
    QString displayLine;
};

class FlasherCommandTest : public ::testing::TestWithParam<CommandCase>
{
};

// The display line quotes the program and the file. Splitting it back must give exactly the
// program and the argument list, so the logged line is the command that runs.
TEST_P(FlasherCommandTest, BuildsTheCommandLine)
{
    const CommandCase &c = GetParam();
    const FlasherCommand command = flasherCommand(kProgram, c.step, "atxmega64A3U", c.file);
    EXPECT_EQ(command.program, kProgram);
    // What QProcess is given is the display line without its quotes.
    QStringList shown = QProcess::splitCommand(command.displayLine);
    EXPECT_EQ(shown.takeFirst(), kProgram);
    EXPECT_EQ(shown, command.arguments);
    EXPECT_EQ(command.displayLine, c.displayLine);
}

// The application write adds --suppress-bootloader-mem, the EEPROM write uses --eeprom instead,
// and the start step takes no file and uses launch --no-reset.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlasherCommandTest,
    ::testing::Values(
        CommandCase{FlasherStep::WriteApplication, kImage,
                    "\"/fw/dfu-programmer\" atxmega64A3U flash --force --suppress-bootloader-mem "
                    "--suppress-validation \"/fw/TX8_V01.35.hex\""},
        CommandCase{FlasherStep::WriteEeprom, kEeprom,
                    "\"/fw/dfu-programmer\" atxmega64A3U flash --force --eeprom "
                    "--suppress-validation \"/fw/TX8_V01.35.eep\""},
        CommandCase{FlasherStep::StartApplication,
                    {},
                    "\"/fw/dfu-programmer\" atxmega64A3U launch --no-reset"}));

// Only 0.6.1 maps to Legacy06 here; later versions and text without a version all map to Current.
TEST(FlasherVersion, DialectFromVersionText)
{
    EXPECT_EQ(dialectFromVersionText("dfu-programmer 0.6.1"), FlasherDialect::Legacy06);
    EXPECT_EQ(dialectFromVersionText("dfu-programmer 0.7.2"), FlasherDialect::Current);
    EXPECT_EQ(dialectFromVersionText("dfu-programmer 1.0.0"), FlasherDialect::Current);
    EXPECT_EQ(dialectFromVersionText("something else"), FlasherDialect::Current);
}

// "Success" counts only after a space on the same line, so a bare word or one at the start of a
// line is not success.
TEST(CurrentJudge, NeedsTheSpaceBeforeSuccess)
{
    EXPECT_TRUE(currentOutputShowsSuccess("[>>>>>>]  Success\n"));
    EXPECT_FALSE(currentOutputShowsSuccess("Programming...\nSuccess\n"));
    EXPECT_FALSE(currentOutputShowsSuccess("Success"));
}

// Chunks as QProcess hands them over, and the log lines they must give.
struct SplitCase {
    const char *scenario;
    QStringList chunks;
    QStringList lines;
};

class OutputSplitterTest : public ::testing::TestWithParam<SplitCase>
{
};

// The log starts with "Writing ROM." so that a first piece continuing a line has a line to join;
// mid(1) drops it again before the comparison.
TEST_P(OutputSplitterTest, KeepsLinesInOrder)
{
    QStringList log{"Writing ROM."};
    FlasherOutputSplitter splitter;
    for (const QString &chunk : GetParam().chunks)
        for (const auto &piece : splitter.split(chunk)) {
            if (piece.startsOnNewLine)
                log.append(piece.text);
            else
                log.last() += piece.text;
        }
    EXPECT_EQ(log.mid(1), GetParam().lines);
}

// Traced: "Progr" opens a line and "amming\n" continues it, then "[>>" opens the next line, which
// ">>]  Success\n" finishes. A lone "\n" after a finished line gives an empty line, \r is removed
// even when its \n arrives in the next chunk, and text without a final break still becomes a line.
INSTANTIATE_TEST_SUITE_P(
    Chunks, OutputSplitterTest,
    ::testing::Values(SplitCase{"WholeLines", {"one\ntwo\n"}, {"one", "two"}},
                      SplitCase{"LineCutAcrossChunks",
                                {"Progr", "amming\n[>>", ">>]  Success\n"},
                                {"Programming", "[>>>>]  Success"}},
                      SplitCase{"BreakAtChunkStart", {"one", "\ntwo"}, {"one", "two"}},
                      SplitCase{"EmptyLineKept", {"one\n", "\n", "two"}, {"one", "", "two"}},
                      SplitCase{"CarriageReturnsDropped", {"one\r\ntwo\r", "\n"}, {"one", "two"}},
                      SplitCase{"NoFinalBreak", {"one"}, {"one"}}),
    [](const auto &info) { return std::string(info.param.scenario); });

struct HexCase {
    const char *scenario;
    QByteArray content;
    const char *problemContains; // nullptr: valid
};

class IntelHexTest : public ::testing::TestWithParam<HexCase>
{
};

TEST_P(IntelHexTest, ChecksTheImage)
{
    const HexCase &c = GetParam();
    // An empty result means the image passed every check; otherwise it is a message naming the
    // line.
    const QString problem = intelHexProblem(c.content);
    if (!c.problemContains)
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    else
        EXPECT_TRUE(problem.contains(c.problemContains)) << problem.toStdString();
}

// The checksum is the two's complement of the byte sum. For the BadChecksum record, 0x10 plus the
// data bytes 0 to 15 (0x78) makes 0x88, so the right value is 0x78, as in NoEndRecord, and 79 is
// wrong. CountMismatch has a correct checksum (0x02 + 0x55 = 0x57, so A9) but only one data byte
// where 02 claims two. Type 06 in UnknownType is not an Intel HEX record type.
INSTANTIATE_TEST_SUITE_P(
    Images, IntelHexTest,
    ::testing::Values(
        HexCase{"Valid", validHex(), nullptr},
        HexCase{"CrLfAndAddressRecords", ":020000040000FA\r\n:0100000055AA\r\n\r\n:00000001FF\r\n",
                nullptr},
        HexCase{"BadChecksum", ":10000000000102030405060708090A0B0C0D0E0F79\n:00000001FF\n",
                "line 1 has a wrong checksum"},
        HexCase{"NoEndRecord", ":10000000000102030405060708090A0B0C0D0E0F78\n",
                "end record is missing"},
        HexCase{"Empty", "", "end record is missing"},
        HexCase{"OnlyEndRecord", ":00000001FF\n", "no data"},
        // A data record may be empty; an image of empty ones still writes nothing.
        HexCase{"OnlyEmptyDataRecords", ":0000000000\n:0000000000\n:00000001FF\n", "no data"},
        HexCase{"NotHex", "hello\n:00000001FF\n", "line 1 does not start with ':'"},
        HexCase{"OddDigits", ":0100000055A\n:00000001FF\n", "line 1 is not a record"},
        HexCase{"CountMismatch", ":0200000055A9\n:00000001FF\n", "line 1 has a byte count"},
        HexCase{"UnknownType", ":0100000655A4\n:00000001FF\n", "line 1 has an unknown record"},
        HexCase{"TextAfterEnd", ":0100000055AA\n:00000001FF\n:0100000055AA\n",
                "line 3 follows the end record"}),
    [](const auto &info) { return std::string(info.param.scenario); });

// A folder path is reported as not existing too, and requireIntelHexFile turns the problem into a
// TkError.
TEST(IntelHexFile, MissingOrFolderIsRefused)
{
    QTemporaryDir dir;
    EXPECT_TRUE(intelHexFileProblem(dir.path() + "/absent.hex").contains("does not exist"));
    EXPECT_TRUE(intelHexFileProblem(dir.path()).contains("does not exist"));
    EXPECT_THROW(requireIntelHexFile(dir.path() + "/absent.hex"), TkError);
}

class FlasherProbeTest : public FirmwareFolderTest
{
};

// A stand-in that answers --version as Debian's 0.6.1 does, at path.
void putVersionScript(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script prints to stderr and exits with 1, yet the probe still reads the version, so
    // neither the channel nor the exit status decides.
    file.write("#!/bin/sh\necho 'dfu-programmer 0.6.1' >&2\nexit 1\n");
    file.close();
    // The owner-execute bit lets QProcess start the script.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(FlasherProbeTest, ConfiguredPath_IsRunAndItsVersionRead)
{
    const QString configured = m_root.path() + "/tools/dfu-programmer";
    putVersionScript(configured);
    const Flasher flasher = Flasher::probe(configured);
    EXPECT_EQ(flasher.program(), configured);
    EXPECT_EQ(flasher.versionText(), "dfu-programmer 0.6.1");
    EXPECT_EQ(flasher.dialect(), FlasherDialect::Legacy06);
}

// Other users can write to the documents folder: what lies there is never run, whether
// the system has a flasher or not, and the current folder on PATH is no way around it.
TEST_F(FlasherProbeTest, FlasherInTheFirmwareFolder_IsNeverRun)
{
    putVersionScript(m_folder + "dfu-programmer");
    EXPECT_EQ(ignoredFlasher(m_folder), m_folder + "dfu-programmer");
    const QByteArray path = qgetenv("PATH");
    const QString system = m_root.path() + "/system";
    putVersionScript(system + "/dfu-programmer");
    // With the current folder set to the firmware folder, "." on PATH would find the copy there,
    // so only skipping that copy yields the system's program.
    qputenv("PATH", ".:" + system.toUtf8());
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(m_folder);
    EXPECT_EQ(locateFlasher({}), system + "/dfu-programmer") << "the system's";
    qputenv("PATH", "." + QByteArray(":"));
    EXPECT_EQ(locateFlasher({}), QString()) << "only the current folder on PATH";
    // PATH and the current folder are process-wide, so both are put back for the tests that
    // follow.
    qputenv("PATH", path);
    QDir::setCurrent(cwd);
}

TEST_F(FlasherProbeTest, MissingOrBrokenFlasher_Throws)
{
    const QByteArray path = qgetenv("PATH");
    // PATH points at a folder with no flasher, so no system program is found.
    qputenv("PATH", m_root.path().toUtf8());
    EXPECT_THROW(Flasher::probe({}), TkError) << "none anywhere";
    try {
        Flasher::probe(m_root.path() + "/absent");
        ADD_FAILURE() << "a configured path that is missing was accepted";
    } catch (const TkError &e) {
        EXPECT_TRUE(e.message().contains("FlasherPath")) << e.message().toStdString();
    }
    // Executable, but no program the system can start.
    const QString broken = put("dfu-programmer", "\x7f"
                                                 "ELF garbage");
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    try {
        Flasher::probe(broken);
        ADD_FAILURE() << "a broken flasher was accepted";
    } catch (const TkError &e) {
        EXPECT_TRUE(e.message().contains("could not be started")) << e.message().toStdString();
    }
    qputenv("PATH", path);
}

// A flasher that hangs must not lock the update: each run ends at its time limit, is asked
// to end, killed when it does not, and counts as failed.
struct HangCase {
    const char *name;
    const char *script;
};

class FlasherTimeLimitTest : public FirmwareFolderTest,
                             public ::testing::WithParamInterface<HangCase>
{
};

TEST_P(FlasherTimeLimitTest, RunEndedAndCountedAsFailed)
{
    const QString script = put("dfu-programmer", GetParam().script);
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The version text is given directly, so no probe runs, and 0.7.2 selects the Current dialect.
    FlasherWriter writer(Flasher(script, QStringLiteral("dfu-programmer 0.7.2")));
    // Short limits keep each hang to a few seconds, well inside the 10 s bound checked below.
    writer.setTimeLimits(300, 1500, 300);
    QStringList log;
    QObject::connect(&writer, &FirmwareWriter::output,
                     [&log](const QString &text, bool) { log.append(text); });
    QElapsedTimer clock;
    clock.start();

    EXPECT_FALSE(writer.writeFirmware(atxmega64A3U, put("TX8_V01.35.hex", validHex()), QString()));

    EXPECT_LT(clock.elapsed(), 10000);
    // All three cases end with this message, including the script that prints a dot every 50 ms.
    EXPECT_TRUE(writer.lastFailure().contains("printed nothing for"))
        << log.join('\n').toStdString();
    // The failure is also emitted through output, as the last log line.
    EXPECT_EQ(log.last(), writer.lastFailure());
}

INSTANTIATE_TEST_SUITE_P(
    Hangs, FlasherTimeLimitTest,
    ::testing::Values(
        HangCase{"Silent", "#!/bin/sh\nsleep 30\n"},
        HangCase{"TalksForEver", "#!/bin/sh\nwhile true; do echo .; sleep 0.05; done\n"},
        HangCase{"IgnoresTerm", "#!/bin/sh\ntrap '' TERM\nwhile true; do sleep 0.2; done\n"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
