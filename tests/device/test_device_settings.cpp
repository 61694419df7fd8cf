/*
 * Tests DeviceSettings against a simulated device that is identified over a pty: the infrared code
 * read at identification and after a reply, the delayed send of a changed choice, the reset with
 * its confirmation, and the clock command with its value. SettingsTest wires a SimulatedPort,
 * hooks that forward the infrared read to the settings, a scripted DialogService, a
 * DeviceConnection and the DeviceSettings. identify() opens the port and then clears what
 * identification left behind. deviceClockValue, clockFactsAt and enableSetClock are checked
 * without a device. Timing tests need the Qt event loop through QTest::qWait and qWaitFor, since
 * the debounce timer and the simulator run on it.
 */
#include "app/dialog_service.h"
#include "device/device_settings.h"
#include "sim_fixture.h"
#include "support/memory_com_port.h"

#include <QSignalSpy>
#include <QTest>
#include <ctime>

namespace
{

// Scripted dialog that returns answer for every message and keeps the kind, text and buttons of
// the last call, so a test can check what the user was asked.
class AnsweringDialogs : public DialogService
{
public:
    // The placement is ignored. Any call sets asked, so a test can tell that a question came even
    // when the answer stops the action.
    int showMessage(MessageKind kind, const QString &text, int buttons, MessagePlacement) override
    {
        asked = true;
        lastKind = kind;
        lastText = text;
        lastButtons = buttons;
        return answer;
    }

    // Starts as mbYes, so a reset goes ahead unless a test sets mbNo, as
    // ResetAnsweredNo_SendsNothing does.
    int answer = mbYes;
    bool asked = false;
    MessageKind lastKind = MessageKind::Error;
    QString lastText;
    int lastButtons = 0;
};

// Forwards the connection's request for the transmitter's infrared code to the settings, as the
// main window binds them. settings has to be set before the port opens, because identification
// makes this call.
class ForwardingHooks : public ConnectionHooks
{
public:
    void readTransmitterIRCode() override { settings->readTransmitterIrCode(); }
    DeviceSettings *settings = nullptr;
};

// A device identified over the pty, with the settings bound as the main window binds them.
class SettingsTest : public ::testing::Test
{
protected:
    // Taking the address of settings before it is built is fine. Members are built in declaration
    // order: device, hooks and dialogs before connection, and connection before settings, which
    // matches the references each of them is given. The default kind is the transmitter deTX8.
    explicit SettingsTest(DeviceKind kind = deTX8) : device(kind) { hooks.settings = &settings; }

    // Identifies the device without the delayed write of the choice it read.
    void identify()
    {
        // Opening the port runs identification against the simulator. By the time it returns, the
        // infrared code has been read, as Identification_ReadsInfraredCodeOfTransmitter relies on.
        device.port.open();
        // The read can start the delayed write and show progress. Stopping the timer, hiding
        // progress and clearing what the simulator received leaves each test only the frames and
        // state that its own steps cause.
        settings.irChangeTimer.stop();
        connection.setProgressVisible(false);
        sim.clearReceived();
    }

    // The infrared frames the device received, waiting up to timeoutMs for them.
    QByteArray receivedAfter(int count, int timeoutMs)
    {
        // The result of the wait is ignored. Whatever arrived is returned even when fewer than
        // count frames came in time, so the comparison then shows the shortfall.
        sim.waitForReceived(count, timeoutMs);
        return sim.received();
    }

    SimulatedPort device;
    tksim::DeviceSimulator &sim = device.sim;
    ForwardingHooks hooks;
    AnsweringDialogs dialogs;
    DeviceConnection connection{device.port, hooks};
    DeviceSettings settings{connection, dialogs};
};

// One reply row. code and enable are what the simulator reports, before is the choice selected
// first, shown is the choice expected after the reply, and sendsBack says whether the reply
// schedules the delayed write.
struct IrReply {
    std::uint8_t code;
    std::uint8_t enable;
    IrChoice before;
    IrChoice shown;
    bool sendsBack;
};

class IrReplyTest : public SettingsTest, public ::testing::WithParamInterface<IrReply>
{
};

TEST_P(IrReplyTest, Reply_SelectsChoiceAndSchedulesSendOnlyOnChange)
{
    const IrReply &c = GetParam();
    identify();
    // Selecting a choice starts the debounce timer and shows progress. Both are undone again so
    // that only the effect of the reply is observed.
    settings.selectIrChoice(c.before);
    settings.irChangeTimer.stop();
    connection.setProgressVisible(false);
    sim.setInfrared(c.code, c.enable);
    QSignalSpy changes(&settings, &DeviceSettings::irChoiceChanged);

    settings.readTransmitterIrCode();

    // The read request "*|" is the only frame so far; any write would come later from the timer.
    EXPECT_EQ(sim.received(), "*|");
    EXPECT_EQ(settings.irChoice(), c.shown);
    EXPECT_EQ(settings.irChangeTimer.isActive(), c.sendsBack);
    EXPECT_EQ(connection.progressVisible(), c.sendsBack);
    // irChoiceChanged is expected in exactly the rows that schedule a send.
    EXPECT_EQ(changes.isEmpty(), !c.sendsBack);
}

// Reported codes 12, 14 and 15 give Code1, Code3 and Code4, while 0x20 or an enable of 0 gives
// Disabled. In the third row a send is expected although the shown choice stays Disabled. The last
// two rows show that 0x20 schedules a send only when a code was selected before.
INSTANTIATE_TEST_SUITE_P(
    Codes, IrReplyTest,
    ::testing::Values(IrReply{14, 1, IrChoice::Disabled, IrChoice::Code3, true},
                      IrReply{14, 1, IrChoice::Code3, IrChoice::Code3, false},
                      IrReply{13, 0, IrChoice::Disabled, IrChoice::Disabled, true},
                      IrReply{12, 1, IrChoice::Disabled, IrChoice::Code1, true},
                      IrReply{15, 1, IrChoice::Code1, IrChoice::Code4, true},
                      IrReply{0x20, 1, IrChoice::Disabled, IrChoice::Disabled, false},
                      IrReply{0x20, 1, IrChoice::Code2, IrChoice::Disabled, true}));

TEST_F(SettingsTest, Identification_ReadsInfraredCodeOfTransmitter)
{
    // 0x0F shows as Code4, read during identify() without an explicit read call.
    sim.setInfrared(0x0F, 1);
    identify();
    EXPECT_EQ(settings.irChoice(), IrChoice::Code4);
}

TEST_F(SettingsTest, OldFirmware_InfraredNotAsked)
{
    // With this version line the transmitter is not asked for its code. The choice stays Disabled
    // and no frame arrives within 200 ms.
    sim.setVersionLine("0121");
    identify();
    EXPECT_EQ(settings.irChoice(), IrChoice::Disabled);
    EXPECT_FALSE(sim.waitForReceived(1, 200));
}

TEST_F(SettingsTest, StaleByteBeforeInfraredRead_TakenAsReplyChoiceKept)
{
    // Identification leaves Code3. Only afterwards does the simulator switch to Code4.
    sim.setInfrared(0x0E, 1);
    identify();
    sim.setInfrared(0x0F, 1);
    // A stray byte is waiting before the read. Waiting until the port holds exactly that one byte
    // makes the order fixed, so the read takes "Z" as its reply. The choice stays Code3 and no
    // write is scheduled.
    sim.injectBytes("Z");
    ASSERT_TRUE(QTest::qWaitFor([&] { return device.port.inputCount() == 1; }, 2000));
    settings.readTransmitterIrCode();
    EXPECT_EQ(settings.irChoice(), IrChoice::Code3);
    EXPECT_FALSE(settings.irChangeTimer.isActive());
}

TEST_F(SettingsTest, ResetOnTransmitter_SendsResetThenReadsCodeAgain)
{
    sim.setInfrared(0x0E, 1);
    identify();
    // With the default mbYes answer the reset goes ahead: "*}" and then a fresh "*|" read, so the
    // shown choice follows the device's state after the reset.
    settings.resetDeviceSettings();
    EXPECT_EQ(sim.received(), "*}*|");
    EXPECT_EQ(settings.irChoice(), IrChoice::Code1) << "the reset device reports code 1";
    EXPECT_EQ(dialogs.lastKind, MessageKind::Information);
    EXPECT_EQ(dialogs.lastButtons, mbYes | mbNo);
    EXPECT_EQ(dialogs.lastText, "Reset all Settings?\n\r(The pairing of transmitter(s) with "
                                "Receiver(s) remains unaffected.)");
}

TEST_F(SettingsTest, ResetAnsweredNo_SendsNothing)
{
    identify();
    dialogs.answer = mbNo;
    settings.resetDeviceSettings();
    EXPECT_TRUE(dialogs.asked);
    EXPECT_FALSE(sim.waitForReceived(1, 200));
}

class ReceiverSettingsTest : public SettingsTest
{
protected:
    ReceiverSettingsTest() : SettingsTest(deRX8) {}
};

TEST_F(ReceiverSettingsTest, ResetOnReceiver_SendsOnlyReset)
{
    identify();
    settings.resetDeviceSettings();
    // The failed wait for a third byte proves that no "*|" follows the reset on a receiver.
    // resetCount shows that the simulator saw exactly one reset.
    EXPECT_FALSE(sim.waitForReceived(3, 300));
    EXPECT_EQ(sim.received(), "*}");
    EXPECT_EQ(sim.resetCount(), 1);
}

TEST_F(ReceiverSettingsTest, SetDateTime_SendsClockCommandThenValue)
{
    identify();
    // The injected clock source makes the value independent of the machine's time: summer noon,
    // daylight time and a bias of -60.
    settings.setClockSource([] {
        return ClockFacts{QDateTime(QDate(2026, 7, 1), QTime(12, 0)), true, -60};
    });
    settings.setDeviceClock();
    // After "*u" come four bytes of the value, low byte first. 0x6A44E520 is 1782900000, the same
    // value ClockValueTest expects for these facts.
    EXPECT_EQ(receivedAfter(6, 1000), QByteArray("*u\x20\xE5\x44\x6A", 6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.clockValue() == 1782900000u; }, 1000));
}

// One row: local wall time, daylight flag, bias, firmware major and the expected seconds.
struct ClockCase {
    QDateTime local;
    bool daylight;
    int bias;
    int major;
    std::uint32_t value;
};

class ClockValueTest : public ::testing::TestWithParam<ClockCase>
{
};

TEST_P(ClockValueTest, LocalTime_GivesWallClockSecondsWithDaylightRule)
{
    const ClockCase &c = GetParam();
    // deviceClockValue takes the facts and the firmware major. In these rows only major 1 with
    // daylight time and a bias of at least an hour changes the value.
    EXPECT_EQ(deviceClockValue({c.local, c.daylight, c.bias}, c.major), c.value);
}

const QDate kSummer(2026, 7, 1);
const QDate kWinter(2026, 1, 15);

// Traced: summer noon gives 1782907200 without adjustment and 1782900000 on major 1 with bias -60,
// which is 7200 s less. The winter row without daylight time gives 1768465800, the same as the
// bias-0 row at 08:30:00.500, so it gets no adjustment. The 2106 row is 2^32 seconds, whose low 32
// bits are 0.
INSTANTIATE_TEST_SUITE_P(
    Times, ClockValueTest,
    ::testing::Values(
        // Daylight time on major 1: twice the bias, as the firmware expects.
        ClockCase{QDateTime(kSummer, QTime(12, 0)), true, -60, 1, 1782900000u},
        ClockCase{QDateTime(kWinter, QTime(8, 30)), false, -60, 1, 1768465800u},
        // -30 / 60 truncates to no adjustment.
        ClockCase{QDateTime(kSummer, QTime(12, 0)), true, -30, 1, 1782907200u},
        ClockCase{QDateTime(kSummer, QTime(12, 0)), true, -60, 2, 1782907200u},
        ClockCase{QDateTime(kSummer, QTime(12, 0)), true, -60, 0, 1782907200u},
        // Halves round to the even second.
        ClockCase{QDateTime(kWinter, QTime(8, 30, 0, 500)), false, 0, 1, 1768465800u},
        ClockCase{QDateTime(kWinter, QTime(8, 30, 1, 500)), false, 0, 1, 1768465802u},
        ClockCase{QDateTime(kWinter, QTime(8, 30, 0, 501)), false, 0, 1, 1768465801u},
        ClockCase{QDateTime(kWinter, QTime(8, 30, 0, 499)), false, 0, 1, 1768465800u},
        // The count is the low 32 bits.
        ClockCase{QDateTime(QDate(2106, 2, 7), QTime(6, 28, 16)), false, 0, 1, 0u}));

// The computer's own time zone on the days daylight time begins and ends: the facts come
// from the zone, and the adjustment is wall-clock arithmetic, so an hour the clock skips
// is no hour less.
class ClockChangeDayTest : public ::testing::Test
{
protected:
    // Saves both the value and whether TZ was set at all, so the destructor can restore an unset
    // TZ as unset rather than as empty.
    ClockChangeDayTest() : m_savedTz(qgetenv("TZ")), m_hadTz(qEnvironmentVariableIsSet("TZ"))
    {
        // tzset makes the C library reread TZ, so clockFactsAt sees Berlin's daylight rules on the
        // two change days below.
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }
    ~ClockChangeDayTest() override
    {
        // TZ is restored and reread, or later tests in the same process would keep Berlin time.
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_savedTz;
    bool m_hadTz;
};

TEST_F(ClockChangeDayTest, ChangeDays_GiveWallClockSeconds)
{
    struct Case {
        QDate date;
        QTime time;
        std::uint32_t value;
    };
    const QDate spring(2026, 3, 29);
    const QDate autumn(2026, 10, 25);
    // Traced: in spring, 03:30 in daylight time is 7200 s less than as shown and lands on the
    // 1774747800 of 01:30, and 04:30 is 3600 s after that. In autumn, 03:30 in standard time is
    // 14400 s after 01:30 in daylight time: two wall-clock hours plus the 7200 no longer
    // subtracted.
    const Case cases[] = {
        {spring, QTime(1, 30), 1774747800u}, // standard time: as shown
        {spring, QTime(3, 30), 1774747800u}, // daylight time: 01:30 on the wall clock
        {spring, QTime(4, 30), 1774751400u},
        {autumn, QTime(1, 30), 1792884600u}, // daylight time: 23:30 the day before
        {autumn, QTime(3, 30), 1792899000u}, // standard time again
    };
    for (const Case &c : cases) {
        // Labels any failure with the time and date of its case.
        SCOPED_TRACE(c.time.toString().toStdString() + " " + c.date.toString().toStdString());
        const ClockFacts facts = clockFactsAt(QDateTime(c.date, c.time));
        EXPECT_EQ(deviceClockValue(facts, 1), c.value);
    }
}

struct EnableCase {
    DeviceKind device;
    int major;
    int minor;
    bool enabled;
};

class SetTimeEnableTest : public ::testing::TestWithParam<EnableCase>
{
};

TEST_P(SetTimeEnableTest, DeviceAndVersion_DecideEnabledState)
{
    // Builds a connection on an in-memory port without identification and sets kind and version
    // directly, so only the rule of enableSetClock is exercised. The rows agree with the receiver
    // rows of the capability table: within major 1, from minor 27 up.
    const EnableCase &c = GetParam();
    MemoryComPort port;
    ConnectionHooks hooks;
    AnsweringDialogs dialogs;
    DeviceConnection connection(port, hooks);
    DeviceSettings settings(connection, dialogs);
    connection.deviceKind = c.device;
    // versionMajor holds an int16 and versionMinor a uint8, so 255 is the top of the minor's
    // range.
    connection.versionMajor = std::int16_t(c.major);
    connection.versionMinor = std::uint8_t(c.minor);
    EXPECT_EQ(settings.enableSetClock(), c.enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SetTimeEnableTest,
    ::testing::Values(EnableCase{deRX8, 1, 26, false}, EnableCase{deRX8, 1, 27, true},
                      EnableCase{deRX8, 1, 255, true}, EnableCase{deRX8, 2, 40, false},
                      EnableCase{deRX8, 0, 40, false}, EnableCase{deTX8, 1, 40, false},
                      EnableCase{deRepeater8, 1, 40, false}, EnableCase{deNone, 1, 40, false}));

// Sends that wait for the debounce timer; each runs as its own ctest entry.
struct DelayedSend {
    // One row: the code and enable the simulator reports, and the write frame expected back for
    // them.
    std::uint8_t code;
    std::uint8_t enable;
    QByteArray frame;
};

class DelayedSendTest : public SettingsTest, public ::testing::WithParamInterface<DelayedSend>
{
};

TEST_P(DelayedSendTest, TimeoutReplyChangedChoice_SentBackOneSecondLater)
{
    identify();
    // identify() leaves Code1, so both rows are changes. The second row shows that Disabled goes
    // out as 0x0C with enable 0.
    sim.setInfrared(GetParam().code, GetParam().enable);
    settings.readTransmitterIrCode();
    QElapsedTimer clock;
    clock.start();
    // Six bytes are the two of "*|" plus the four-byte write. The 950 ms bound lets the one-second
    // timer fire up to 5 % early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sim.received().size() >= 6; }, 3000));
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_EQ(sim.received(), "*|" + GetParam().frame);
}

INSTANTIATE_TEST_SUITE_P(Codes, DelayedSendTest,
                         ::testing::Values(DelayedSend{14, 1, QByteArray("*{\x0E\x01", 4)},
                                           DelayedSend{13, 0, QByteArray("*{\x0C\x00", 4)}));

TEST_F(SettingsTest, TimeoutFiveQuickChanges_OneSendWithLastChoice)
{
    identify();
    QList<qint64> progressEvents;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&connection, &DeviceConnection::progressVisibleChanged,
                     [&](bool) { progressEvents << clock.elapsed(); });
    // The first selection differs from Code1, so it is a change that shows progress. The five
    // selections 150 ms apart keep restarting the timer, and only the last, Code2, goes out as
    // "*{\x0D\x01".
    ASSERT_EQ(settings.irChoice(), IrChoice::Code1);
    qint64 lastChange = 0;
    for (IrChoice choice :
         {IrChoice::Code2, IrChoice::Code3, IrChoice::Code4, IrChoice::Disabled, IrChoice::Code2}) {
        settings.selectIrChoice(choice);
        lastChange = clock.elapsed();
        QTest::qWait(150);
    }
    // The extra 300 ms after progress hides makes sure that no second write follows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !connection.progressVisible(); }, 4000));
    QTest::qWait(300);
    EXPECT_EQ(sim.received(), QByteArray("*{\x0D\x01", 4));
    ASSERT_EQ(progressEvents.size(), 2) << "shown at the first change, hidden after the send";
    // Progress appears within 50 ms of the first change, not when the timer fires.
    EXPECT_LT(progressEvents[0], 50);
    // A coarse timer may fire up to 5 % early.
    EXPECT_GE(progressEvents[1] - lastChange, 950 + 500 - 20);
    // The upper bound catches a send that waits far longer than the debounce after the last
    // change.
    EXPECT_LT(progressEvents[1] - lastChange, 2000);
}

} // namespace
