// The built-in writer against the simulated boot loader, and the choice of writer from
// Config.ini's Flasher.
#include "app/tk_error.h"
#include "firmware/builtin_writer.h"
#include "firmware/writer_choice.h"
#include "hex_writer.h"
#include "simulated_bootloader.h"

#include "firmware_fixture.h"

#include <QThread>
#include <QTimer>

namespace
{

// The test's boot loader as the writer's pipe; the writer closes it after each step.
class BorrowedPipe final : public UsbControlPipe
{
public:
    explicit BorrowedPipe(UsbControlPipe &pipe) : m_pipe(pipe) {}
    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override
    {
        return m_pipe.controlOut(request, value, data);
    }
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override
    {
        return m_pipe.controlIn(request, value, length, received);
    }

private:
    UsbControlPipe &m_pipe;
};

class BuiltinWriterTest : public FirmwareFolderTest
{
protected:
    SimulatedBootloader m_device{*bootloaderTargetNamed(u"atxmega64A3U")};
    bool m_present = true;
    BuiltinWriter m_writer{
        QStringLiteral("test"), [this](const BootloaderTarget &target, const QString &) {
            if (!m_present)
                throw BootloaderError(BootloaderStep::Open, "absent", UsbStatus::NotFound);
            EXPECT_EQ(target.name, m_device.target().name);
            return std::make_unique<BorrowedPipe>(m_device);
        }};
    QStringList m_log;
    // 2 KiB of application: eight pages of the 64 KiB controller.
    QByteArray m_application = QByteArray(0x800, '\x5A');

    void SetUp() override
    {
        FirmwareFolderTest::SetUp();
        QObject::connect(&m_writer, &FirmwareWriter::output,
                         [this](const QString &text, bool newLine) {
                             if (newLine || m_log.isEmpty())
                                 m_log.append(text);
                             else
                                 m_log.last() += text;
                         });
    }

    QString image() { return put("TX8_V01.35.hex", intelHexText({{0, m_application}})); }
};

TEST_F(BuiltinWriterTest, Update_WritesThePlanWithProgressOnTheStepLines)
{
    QList<std::pair<qint64, qint64>> progress;
    QObject::connect(&m_writer, &FirmwareWriter::progressed,
                     [&progress](qint64 done, qint64 total) {
                         progress.append({done, total});
                     });

    ASSERT_TRUE(m_writer.writeFirmware(atxmega64A3U, image(), QString()));

    EXPECT_EQ(m_device.flash().first(m_application.size()), m_application);
    EXPECT_EQ(m_device.erases(), 0);
    // The first page alone first and last; the rest in blocks of 1 KiB at most.
    EXPECT_EQ(m_log, (QStringList{"Clearing the first flash page: 256 of 256 bytes",
                                  "Writing and verifying the application: 768, 1792 of 1792 bytes",
                                  "Writing and verifying the first flash page: 256 of 256 bytes"}))
        << m_log.join('\n').toStdString();
    EXPECT_TRUE(progress.contains(std::make_pair(qint64(1792), qint64(1792))));
    EXPECT_TRUE(m_writer.lastFailure().isEmpty());
}

TEST_F(BuiltinWriterTest, EepromAndStart_ReachTheDevice)
{
    const QByteArray eeprom(40, '\x21');
    ASSERT_TRUE(m_writer.writeFirmware(atxmega64A3U, image(),
                                       put("TX8_V01.35.eep", intelHexText({{0, eeprom}}))));
    ASSERT_TRUE(m_writer.startApplication(atxmega64A3U));

    EXPECT_EQ(m_device.eeprom().first(eeprom.size()), eeprom);
    EXPECT_TRUE(m_device.applicationStarted());
    // Whole EEPROM pages of 32 bytes.
    EXPECT_TRUE(m_log.contains("Writing and verifying the EEPROM: 64 of 64 bytes"))
        << m_log.join('\n').toStdString();
    EXPECT_EQ(m_log.last(), "Starting the application");
}

TEST_F(BuiltinWriterTest, InterruptDuringTheWrite_StopsWithTheFirstPageBlank)
{
    m_device.flash().replace(0, 2, "\x0C\x94"); // the old application
    m_application = QByteArray(0x4000, '\x5A');
    // The stop is asked for while the third write request is under way.
    class InterruptingPipe final : public UsbControlPipe
    {
    public:
        InterruptingPipe(UsbControlPipe &inner, FirmwareWriter &writer)
            : m_inner(inner), m_writer(writer)
        {
        }
        UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override
        {
            if (request == 1 && data.size() > 64 && data[0] == 0x01 && ++m_writes == 3)
                m_writer.interrupt();
            return m_inner.controlOut(request, value, data);
        }
        UsbStatus controlIn(quint8 request, quint16 value, int length,
                            QByteArray &received) override
        {
            return m_inner.controlIn(request, value, length, received);
        }

    private:
        UsbControlPipe &m_inner;
        FirmwareWriter &m_writer;
        int m_writes = 0;
    };
    BuiltinWriter writer(QStringLiteral("test"),
                         [this, &writer](const BootloaderTarget &, const QString &) {
                             return std::make_unique<InterruptingPipe>(m_device, writer);
                         });

    EXPECT_FALSE(writer.writeFirmware(atxmega64A3U, image(), QString()));

    EXPECT_TRUE(writer.lastStepStopped());
    EXPECT_EQ(m_device.writes(), 3) << "the transfer under way was not finished, or more followed";
    EXPECT_FALSE(m_device.applicationStartsAtReset());
    EXPECT_FALSE(m_device.applicationStarted());
}

struct FailureCase {
    const char *name;
    std::function<void(SimulatedBootloader::Faults &)> fault;
    const char *failureNames; // in the failure line and lastFailure()
    bool noDevice;
};

class BuiltinWriterFailure : public BuiltinWriterTest,
                             public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(BuiltinWriterFailure, FailedStep_IsReportedWithItsStatus)
{
    GetParam().fault(m_device.faults());

    EXPECT_FALSE(m_writer.writeFirmware(atxmega64A3U, image(), QString()));

    EXPECT_TRUE(m_writer.lastFailure().contains(GetParam().failureNames))
        << m_writer.lastFailure().toStdString();
    EXPECT_EQ(m_log.last(), m_writer.lastFailure());
    EXPECT_EQ(m_writer.lastStepFoundNoDevice(), GetParam().noDevice);
    EXPECT_FALSE(m_device.applicationStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BuiltinWriterFailure,
    ::testing::Values(FailureCase{"StallMidWrite", [](auto &f) { f.stallWriteAt = 0x400; },
                                  "Writing and verifying the application failed", false},
                      FailureCase{"Mismatch", [](auto &f) { f.corruptAt = 0x123; }, "errVERIFY",
                                  false},
                      FailureCase{"GoneMidWrite", [](auto &f) { f.goneAfterTransfers = 12; },
                                  "the device has left the USB bus", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BuiltinWriterTest, NoBootLoader_FoundNoDevice)
{
    m_present = false;

    EXPECT_FALSE(m_writer.startApplication(atxmega64A3U));

    EXPECT_TRUE(m_writer.lastStepFoundNoDevice());
    EXPECT_TRUE(m_log.last().startsWith("Opening the boot loader failed"));
}

TEST_F(BuiltinWriterTest, RunningStep_KeepsHandlingEvents)
{
    // The write runs off this thread: a timer of this thread fires while it runs.
    BuiltinWriter slow(QStringLiteral("test"), [this](const BootloaderTarget &, const QString &) {
        QThread::msleep(200);
        return std::make_unique<BorrowedPipe>(m_device);
    });
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });

    ASSERT_TRUE(slow.startApplication(atxmega64A3U));

    EXPECT_TRUE(fired);
}

// The choice of writer: the setting and the dfu-programmer found.
struct ChoiceCase {
    const char *name;
    const char *setting;
    const char *flasherVersion; // nullptr: none found
    bool external;
    const char *note;
    bool probed;
};

class WriterChoiceTable : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(WriterChoiceTable, Setting_ChoosesTheWriter)
{
    const ChoiceCase &c = GetParam();
    bool probed = false;
    const auto probe = [&c, &probed] {
        probed = true;
        if (!c.flasherVersion)
            throw TkError(QStringLiteral("no dfu-programmer"));
        return Flasher(QStringLiteral("/fw/dfu-programmer"), QString::fromLatin1(c.flasherVersion));
    };

    const WriterChoice choice = chooseWriter(QString::fromLatin1(c.setting), probe);

    EXPECT_EQ(choice.flasher.has_value(), c.external);
    EXPECT_EQ(choice.builtinNote, QString::fromLatin1(c.note));
    EXPECT_EQ(probed, c.probed);
}

INSTANTIATE_TEST_SUITE_P(
    Flasher, WriterChoiceTable,
    ::testing::Values(
        // Only the built-in client survives a cut: auto takes it whatever is installed.
        ChoiceCase{"AutoWith07", "auto", "dfu-programmer 0.7.2", false, "Flasher=auto", false},
        ChoiceCase{"AutoWithNone", "AUTO", nullptr, false, "Flasher=auto", false},
        ChoiceCase{"MissingIsAuto", "", nullptr, false, "Flasher=auto", false},
        ChoiceCase{"BuiltinForced", " BuiltIn ", "dfu-programmer 0.7.2", false, "Flasher=builtin",
                   false},
        ChoiceCase{"DfuProgrammerForced07", "dfu-programmer", "dfu-programmer 0.7.2", true, "",
                   true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriterChoice, DfuProgrammerForcedButMissing_PassesTheProbeError)
{
    const auto none = []() -> Flasher { throw TkError(QStringLiteral("no dfu-programmer")); };
    EXPECT_THROW(chooseWriter(QStringLiteral("dfu-programmer"), none), TkError);
}

TEST(WriterChoice, DfuProgrammer06Forced_RefusedNamingTheTopOfTheImageItWouldDrop)
{
    const auto legacy = [] {
        return Flasher(QStringLiteral("/usr/bin/dfu-programmer"),
                       QStringLiteral("dfu-programmer 0.6.1"));
    };
    try {
        chooseWriter(QStringLiteral("dfu-programmer"), legacy);
        FAIL() << "accepted";
    } catch (const TkError &error) {
        EXPECT_TRUE(error.message().contains("0.6.1")) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("top 4 KiB (atxmega64A3U) or 8 KiB (atxmega128A3U)"));
        EXPECT_TRUE(error.message().contains("Flasher=auto"));
    }
}

TEST(WriterChoice, UnknownSetting_IsRefusedNamingTheChoices)
{
    const auto unused = []() -> Flasher {
        ADD_FAILURE() << "probed";
        return {{}, {}};
    };
    try {
        chooseWriter(QStringLiteral("dfu-util"), unused);
        FAIL() << "accepted";
    } catch (const TkError &error) {
        EXPECT_TRUE(error.message().contains("Flasher=dfu-util")) << error.message().toStdString();
        EXPECT_TRUE(error.message().contains("auto, builtin or dfu-programmer"));
    }
}

} // namespace
