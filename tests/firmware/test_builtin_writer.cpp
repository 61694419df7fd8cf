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
    BuiltinWriter m_writer{QStringLiteral("test"), [this](const BootloaderTarget &target) {
                               if (!m_present)
                                   throw BootloaderError(BootloaderStep::Open, "absent",
                                                         UsbStatus::NotFound);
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

TEST_F(BuiltinWriterTest, ApplicationWrite_ErasesWritesVerifiesWithProgressOnTheStepLines)
{
    ASSERT_TRUE(m_writer.writeApplication(atxmega64A3U, image()));

    EXPECT_EQ(m_device.flash().first(m_application.size()), m_application);
    EXPECT_EQ(m_device.erases(), 1);
    // Two blocks of 1 KiB, the most the boot loader takes at once.
    EXPECT_EQ(m_log, (QStringList{"Erasing the application section",
                                  "Writing the application: 1024, 2048 of 2048 bytes",
                                  "Verifying the application: 1024, 2048 of 2048 bytes"}))
        << m_log.join('\n').toStdString();
    EXPECT_TRUE(m_writer.lastFailure().isEmpty());
}

TEST_F(BuiltinWriterTest, EepromWriteAndStart_ReachTheDevice)
{
    const QByteArray eeprom(40, '\x21');
    ASSERT_TRUE(
        m_writer.writeEeprom(atxmega64A3U, put("TX8_V01.35.eep", intelHexText({{0, eeprom}}))));
    ASSERT_TRUE(m_writer.startApplication(atxmega64A3U));

    EXPECT_EQ(m_device.eeprom().first(eeprom.size()), eeprom);
    EXPECT_TRUE(m_device.applicationStarted());
    // Whole EEPROM pages of 32 bytes.
    EXPECT_EQ(m_log.first(), "Writing the EEPROM: 64 of 64 bytes");
    EXPECT_EQ(m_log.last(), "Starting the application");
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

    EXPECT_FALSE(m_writer.writeApplication(atxmega64A3U, image()));

    EXPECT_TRUE(m_writer.lastFailure().contains(GetParam().failureNames))
        << m_writer.lastFailure().toStdString();
    EXPECT_EQ(m_log.last(), m_writer.lastFailure());
    EXPECT_EQ(m_writer.lastStepFoundNoDevice(), GetParam().noDevice);
    EXPECT_FALSE(m_device.applicationStarted());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BuiltinWriterFailure,
    ::testing::Values(FailureCase{"StallMidWrite", [](auto &f) { f.stallWriteAt = 0x400; },
                                  "Writing the application failed", false},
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
    BuiltinWriter slow(QStringLiteral("test"), [this](const BootloaderTarget &) {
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
};

class WriterChoiceTable : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(WriterChoiceTable, Setting_ChoosesTheWriter)
{
    const ChoiceCase &c = GetParam();
    const auto probe = [&c] {
        if (!c.flasherVersion)
            throw TkError(QStringLiteral("no dfu-programmer"));
        return Flasher(QStringLiteral("/fw/dfu-programmer"), QString::fromLatin1(c.flasherVersion));
    };

    const WriterChoice choice = chooseWriter(QString::fromLatin1(c.setting), probe);

    EXPECT_EQ(choice.flasher.has_value(), c.external);
    EXPECT_EQ(choice.builtinNote, QString::fromLatin1(c.note));
}

INSTANTIATE_TEST_SUITE_P(
    Flasher, WriterChoiceTable,
    ::testing::Values(
        ChoiceCase{"AutoWith07", "auto", "dfu-programmer 0.7.2", true, ""},
        ChoiceCase{"AutoWith06", "auto", "dfu-programmer 0.6.1", false,
                   "Flasher=auto; found dfu-programmer 0.6.1, which is older than 0.7"},
        ChoiceCase{"AutoWithNone", "auto", nullptr, false,
                   "Flasher=auto; no usable dfu-programmer found"},
        ChoiceCase{"MissingIsAuto", "", nullptr, false,
                   "Flasher=auto; no usable dfu-programmer found"},
        ChoiceCase{"BuiltinForced", " BuiltIn ", "dfu-programmer 0.7.2", false, "Flasher=builtin"},
        ChoiceCase{"DfuProgrammerForced06", "dfu-programmer", "dfu-programmer 0.6.1", true, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WriterChoice, DfuProgrammerForcedButMissing_PassesTheProbeError)
{
    const auto none = []() -> Flasher { throw TkError(QStringLiteral("no dfu-programmer")); };
    EXPECT_THROW(chooseWriter(QStringLiteral("dfu-programmer"), none), TkError);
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
