// Every device operation of the program crossed with the faults of devices and cables, end
// to end: the main window on a simulated device, each operation run from the event loop as
// a click would run it, so an error takes the program's own way to the user. Each cell
// checks what the program shows afterwards, what it told the user (one message or none),
// what went to the device and what is on disk. The firmware update runs up to the boot
// loader: its flashing sequence on the main window, with the boot loader's arrival played
// as USB discovery reports it, and a writer that only records.
#include "app/config_store.h"
#include "app/dialog_service.h"
#include "app/folders.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/flashing_sequence.h"
#include "lists/list_file.h"
#include "ui/application.h"
#include "ui/device_arrival.h"
#include "ui/firmware_coordinator.h"
#include "ui/list_coordinator.h"
#include "ui/main_window.h"
#include "ui/receiver_list_window.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace
{

using tksim::DeviceSimulator;
using tksim::Fault;
using tksim::FaultSpec;

enum class Operation {
    Identification, // plugging the device in
    ReadIr,         // the transmitter's infrared code, read while it is identified
    WriteIr,        // a click on an infrared code, sent a second later
    SetClock,       // "Set Date+Time"
    Reset,          // "Reset Settings", answered Yes
    ReadList,       // plugging a receiver in again, which reads its list
    WriteList,      // "Save to Receiver" after an edit
    WriteBadList,   // "Save to Receiver" with an identifier that is no hexadecimal
    Clone,          // "Clone", answered OK
    UpdateFirmware, // the flashing window armed with a newer image: "*U", then the boot loader
};

using Phase = FlashingSequence::Phase;

// What the list in the window holds after the operation.
enum class ListAfter { NotChecked, AsBefore, AsReceiverHolds };

struct Expect {
    bool connected = true;
    DeviceKind device = deNone;
    // A part of the one warning or error shown; nullptr: none is shown.
    const char *message = nullptr;
    ListAfter list = ListAfter::NotChecked;
    bool backup = false; // a complete backup of the receiver's list lies on disk
    // The firmware update: the phase once it has settled (Idle: not an update), and a part
    // of its outcome, the window's one message (nullptr: none).
    Phase phase = Phase::Idle;
    const char *outcome = nullptr;
};

struct Cell {
    const char *name;
    Operation operation;
    DeviceKind kind;
    char command; // the command whose reply (or frame) the fault hits
    FaultSpec fault;
    Expect expect;
    // The device is pulled out in the same turn of the event loop, just before the command
    // goes out: the program has not noticed yet.
    bool pulledBefore = false;
    // The firmware update: how long after leaving the device's boot loader arrives.
    int bootloaderAfterMs = 1000;
};

// Just inside and just outside the gap a read allows: 3010 ms for the one-byte reads of a
// line, 2100 ms between the bytes of a longer read.
constexpr int kLineGapInsideMs = 2700;
constexpr int kLineGapOutsideMs = 3400;
constexpr int kByteGapInsideMs = 1800;
constexpr int kByteGapOutsideMs = 2500;

constexpr const char *kReadFailed = "could not be read from the receiver";
constexpr const char *kPartialList = "may now hold only part of the list";
constexpr const char *kNotHex = "not a valid transmitter ID";
constexpr const char *kGone = "is gone";
constexpr const char *kNotOpen = "is not open";
constexpr const char *kUpdated = "Update completed successfully";
constexpr const char *kStayed = "did not go into its boot loader";
constexpr const char *kLateBootloader = "entered its boot loader all the same";

// The device leaves its application at once on "*U"; the update notices one that stayed
// after kLeavePolls polls of a second. Just inside and just outside that, and a boot loader
// that arrives after it (the wait for one has no limit once the device has left).
constexpr int kLeaveLimitMs = BootloaderWait::kLeavePolls * 1000;
constexpr int kLeaveInsideMs = kLeaveLimitMs - 2000;
constexpr int kLeaveOutsideMs = kLeaveLimitMs + 2000;
constexpr int kBootloaderLateMs = kLeaveLimitMs + 3000;
// An update that still waits for its boot loader this long is looked at, then aborted. It
// leaves the latest boot loader the time of a whole write, however busy the machine is.
constexpr int kUpdateSettleMs = kBootloaderLateMs + 10000;

// clang-format off
const Cell kCells[] = {
    // Identification: a failed one shows "not connected" (or an unknown device), never a box.
    // A missing version reply closes the port but keeps the kind the text named. (A wrong
    // head on the identification line leaves the rest of the line to race the clearing of
    // the queues before "*V", so its outcome is the device's timing; the version's wrong
    // head stands for it.)
    {"IdentSilent",        Operation::Identification, deRX8, 'D', {Fault::Silent},                    {true, deNone}},
    {"IdentShort",         Operation::Identification, deRX8, 'D', {Fault::CutShort, 8},               {true, deNone}},
    {"IdentUnplugBefore",  Operation::Identification, deRX8, 'D', {Fault::HangUp, 0},                 {false, deNone}},
    {"IdentUnplugMiddle",  Operation::Identification, deRX8, 'D', {Fault::HangUp, 8},                 {false, deNone}},
    {"IdentSlowInside",    Operation::Identification, deRX8, 'D', {Fault::Gap, 8, kLineGapInsideMs},  {true, deRX8, nullptr, ListAfter::AsReceiverHolds}},
    {"IdentSlowOutside",   Operation::Identification, deRX8, 'D', {Fault::Gap, 8, kLineGapOutsideMs}, {false, deNone}},
    {"VersionSilent",      Operation::Identification, deRX8, 'V', {Fault::Silent},                    {false, deRX8}},
    {"VersionGarbage",     Operation::Identification, deRX8, 'V', {Fault::WrongHead},                 {false, deRX8}},
    {"VersionShort",       Operation::Identification, deRX8, 'V', {Fault::CutShort, 4},               {true, deRX8, nullptr, ListAfter::AsReceiverHolds}},
    {"VersionUnplug",      Operation::Identification, deRX8, 'V', {Fault::HangUp, 3},                 {false, deRX8}},
    // The infrared code read at identification: the transmitter stays, its code unknown.
    {"IrReadSilent",       Operation::ReadIr, deTX8, '|', {Fault::Silent},                    {true, deTX8}},
    {"IrReadGarbage",      Operation::ReadIr, deTX8, '|', {Fault::WrongHead},                 {true, deTX8}},
    {"IrReadShort",        Operation::ReadIr, deTX8, '|', {Fault::CutShort, 3},               {true, deTX8}},
    {"IrReadUnplug",       Operation::ReadIr, deTX8, '|', {Fault::HangUp, 2},                 {false, deNone, kGone}},
    {"IrReadSlowInside",   Operation::ReadIr, deTX8, '|', {Fault::Gap, 2, kByteGapInsideMs},  {true, deTX8}},
    {"IrReadSlowOutside",  Operation::ReadIr, deTX8, '|', {Fault::Gap, 2, kByteGapOutsideMs}, {true, deTX8}},
    // Commands without a reply to a device that has gone: reported once.
    {"IrWriteUnplugBefore",Operation::WriteIr,  deTX8, 0, {}, {false, deNone, kNotOpen}, true},
    {"ClockUnplugBefore",  Operation::SetClock, deRX8, 0, {}, {false, deNone, kGone}, true},
    {"ResetUnplugBefore",  Operation::Reset,    deTX8, 0, {}, {false, deNone, kGone}, true},
    {"ResetIrSilent",      Operation::Reset,    deTX8, '|', {Fault::Silent},    {true, deTX8}},
    {"ResetIrUnplug",      Operation::Reset,    deTX8, '|', {Fault::HangUp, 1}, {false, deNone, kGone}},
    // The list read: a failed read leaves the list shown as it was and says so once.
    {"ListReadSilent",       Operation::ReadList, deRX8, 'r', {Fault::Silent},                     {true, deRX8, kReadFailed, ListAfter::AsBefore}},
    {"ListReadGarbage",      Operation::ReadList, deRX8, 'r', {Fault::WrongHead},                  {true, deRX8, kReadFailed, ListAfter::AsBefore}},
    {"ListReadShort",        Operation::ReadList, deRX8, 'r', {Fault::CutShort, 40},               {true, deRX8, kReadFailed, ListAfter::AsBefore}},
    {"ListReadUnplugBefore", Operation::ReadList, deRX8, 'r', {Fault::HangUp, 0},                  {false, deNone, kReadFailed, ListAfter::AsBefore}},
    {"ListReadUnplugMiddle", Operation::ReadList, deRX8, 'r', {Fault::HangUp, 40},                 {false, deNone, kReadFailed, ListAfter::AsBefore}},
    {"ListReadSlowInside",   Operation::ReadList, deRX8, 'r', {Fault::Gap, 10, kByteGapInsideMs},  {true, deRX8, nullptr, ListAfter::AsReceiverHolds}},
    {"ListReadSlowOutside",  Operation::ReadList, deRX8, 'r', {Fault::Gap, 10, kByteGapOutsideMs}, {true, deRX8, kReadFailed, ListAfter::AsBefore}},
    // The list write: a backup first; an unplug leaves a partial list, and the message says
    // so and where the backup is; an invalid list sends nothing.
    {"ListWriteUnplugBefore",Operation::WriteList,    deRX8, 0,   {},                      {false, deNone, kPartialList, ListAfter::AsBefore, true}, true},
    {"ListWriteUnplugStart", Operation::WriteList,    deRX8, 's', {Fault::Unplugged, 2},  {false, deNone, kPartialList, ListAfter::AsBefore, true}},
    {"ListWriteUnplugMiddle",Operation::WriteList,    deRX8, 's', {Fault::Unplugged, 60}, {false, deNone, kPartialList, ListAfter::AsBefore, true}},
    {"ListWriteInvalid",     Operation::WriteBadList, deRX8, 0,   {},                      {true, deRX8, kNotHex}},
    {"CloneUnplugStart",     Operation::Clone,        deRX8, 's', {Fault::Unplugged, 2},  {false, deNone, kPartialList, ListAfter::AsBefore, true}},
    {"CloneUnplugMiddle",    Operation::Clone,        deRX8, 's', {Fault::Unplugged, 60}, {false, deNone, kPartialList, ListAfter::AsBefore, true}},
    // The firmware update up to the boot loader. "*U" has no reply: a garbage or short
    // reply does not apply (the program reads nothing after "*U"; a device that answers
    // instead of leaving is the silent one), and a slow reply is a late departure. A device
    // that left is waited for without a limit; one that stayed in its application is
    // noticed and the user told, nothing written. An unplug before "*U" is refused with the
    // port's own error, nothing sent; an unplug while "*U" arrives looks like a departure to
    // the program, so it waits (the device, plugged in again, comes back in its application
    // and is noticed as one that stayed).
    {"UpdateToBootloader",    Operation::UpdateFirmware, deRX8, 'U', {},                               {.connected = false, .phase = Phase::Succeeded, .outcome = kUpdated}},
    {"UpdateSilent",          Operation::UpdateFirmware, deRX8, 'U', {Fault::Silent},                  {.connected = true, .device = deRX8, .phase = Phase::Aborted, .outcome = kStayed}},
    {"UpdateUnplugBefore",    Operation::UpdateFirmware, deRX8, 0,   {},                               {.connected = false, .message = kGone, .phase = Phase::Refused, .outcome = kGone}, true},
    {"UpdateUnplugMiddle",    Operation::UpdateFirmware, deRX8, 'U', {Fault::Unplugged, 1},            {.connected = false, .phase = Phase::WaitingForBootloader}},
    {"UpdateSlowInside",      Operation::UpdateFirmware, deRX8, 'U', {Fault::Gap, 0, kLeaveInsideMs},  {.connected = false, .phase = Phase::Succeeded, .outcome = kUpdated}},
    {"UpdateSlowOutside",     Operation::UpdateFirmware, deRX8, 'U', {Fault::Gap, 0, kLeaveOutsideMs}, {.connected = false, .phase = Phase::Stranded, .outcome = kLateBootloader}},
    {"UpdateBootloaderLate",  Operation::UpdateFirmware, deRX8, 'U', {},                               {.connected = false, .phase = Phase::Succeeded, .outcome = kUpdated}, false, kBootloaderLateMs},
};
// clang-format on

// The dialog service and the default error report in one record.
struct Messages : DialogService {
    int showMessage(MessageKind kind, const QString &text, int buttons, MessagePlacement) override
    {
        if (kind == MessageKind::Warning || kind == MessageKind::Error)
            told << text;
        return buttons & mbYes ? mbYes : mbOK;
    }
    QStringList told;
};

// Writes nothing: the matrix ends at the boot loader; each step only counts.
class RecordingWriter : public FirmwareWriter
{
public:
    explicit RecordingWriter(int &steps) : m_steps(steps) {}
    QString description() const override { return QStringLiteral("recording writer"); }
    bool cutSafe() const override { return true; }
    bool interruptible() const override { return false; }
    bool writeFirmware(Microcontroller, const QString &, const QString &) override
    {
        return ++m_steps > 0;
    }
    bool startApplication(Microcontroller) override { return ++m_steps > 0; }
    bool lastStepFoundNoDevice() const override { return false; }

private:
    int &m_steps;
};

// What a firmware update cell saw once the update had settled.
struct UpdateSeen {
    Phase phase = Phase::Idle;
    QString outcome;
    int writerSteps = 0;
};

QByteArray id(int first)
{
    QByteArray bytes;
    for (int i = 0; i < 10; ++i)
        bytes.append(char(first + i));
    return bytes;
}

QByteArrayList names(const TransmitterList &list)
{
    QByteArrayList result;
    for (const auto &entry : list)
        result << entry->Name;
    return result;
}

void PrintTo(const Cell &cell, std::ostream *os)
{
    *os << cell.name;
}

class FaultMatrix : public ::testing::TestWithParam<Cell>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toUtf8());
        qobject_cast<TkApplication *>(qApp)->setErrorReport([this](const QString &text) {
            m_messages.showMessage(MessageKind::Error, text, mbOK, {});
        });
        m_sim = std::make_unique<DeviceSimulator>(GetParam().kind);
        m_sim->setVersionLine("0122");
        m_sim->setRecords({DeviceSimulator::makeRecord(id(0x01), "Kitchen"),
                           DeviceSimulator::makeRecord(id(0x20), "Hall"),
                           DeviceSimulator::makeRecord(id(0xF0), "Garage")});
        auto port = std::make_unique<QtComPort>();
        port->setPortName(m_sim->start());
        m_form = std::make_unique<MainWindow>(MainWindowSetup{
            m_dir.filePath("Config.ini"), m_dir.path(), &m_messages, std::move(port)});
        m_form->arrival().startupTimer.stop();
    }

    void TearDown() override
    {
        m_form.reset();
        qunsetenv("TKMOBIL_SHARED_DOCUMENTS");
    }

    // Runs work from the event loop, as a click or a timer would, and waits until it ended.
    void fromEventLoop(const std::function<void()> &work)
    {
        bool done = false;
        QTimer::singleShot(0, m_form.get(), [&] {
            const auto end = qScopeGuard([&done] { done = true; });
            work();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    }

    void plugIn()
    {
        fromEventLoop([this] { m_form->port().open(); });
    }

    void connectCleanly()
    {
        plugIn();
        ASSERT_TRUE(m_form->port().connected());
        ASSERT_EQ(m_form->connection().deviceKind, GetParam().kind);
        ASSERT_TRUE(m_messages.told.isEmpty()) << m_messages.told.join('\n').toStdString();
        m_form->updateActions(); // the enable rules, as the program runs them when idle
    }

    void run(Operation operation, bool pullFirst)
    {
        const auto pulled = [this, pullFirst](const std::function<void()> &work) {
            return [this, pullFirst, work] {
                if (pullFirst)
                    m_sim->stop();
                work();
            };
        };
        const auto trigger = [this](const char *name) {
            return [this, name] { m_form->findChild<QAction *>(name)->trigger(); };
        };
        ReceiverListWindow &editor = m_form->lists().receiverListWindow();
        switch (operation) {
        case Operation::Identification:
        case Operation::ReadIr:
            return plugIn();
        case Operation::WriteIr:
            fromEventLoop(
                pulled([this] { m_form->findChild<QRadioButton *>("irCode3Button")->click(); }));
            // The code goes out when the one-second timer fires.
            QTest::qWait(DeviceSettings::kChangeDebounceMs + DeviceSettings::kAfterSendWaitMs +
                         300);
            return;
        case Operation::SetClock:
            return fromEventLoop(pulled(trigger("setClockAction")));
        case Operation::Reset:
            return fromEventLoop(pulled(trigger("resetSettingsAction")));
        case Operation::ReadList:
            fromEventLoop([this] { m_form->port().close(); });
            return plugIn();
        case Operation::WriteBadList:
            m_form->lists().receiverList().transmitters.append(
                makeTransmitter("Kitchen 12", "Porch"));
            [[fallthrough]];
        case Operation::WriteList:
            editor.Changed = true;
            return fromEventLoop(pulled([&editor] { editor.saveToReceiverAction->trigger(); }));
        case Operation::Clone:
            return fromEventLoop(pulled([&editor] { editor.cloneListAction->trigger(); }));
        case Operation::UpdateFirmware:
            return updateFirmware(pullFirst);
        }
    }

    // The flashing window's update of a newer image, armed and started at once. The boot
    // loader arrives bootloaderAfterMs after the device left, as USB discovery reports it.
    // Once the update has ended (or still waits after kUpdateSettleMs, when it is aborted
    // as the user would) its phase and outcome are kept in m_update.
    void updateFirmware(bool pullFirst)
    {
        const QString folder = m_dir.path() + "/FWUpdate/";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile image(folder + devicePrefix(GetParam().kind) + "_V01.35.hex");
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
        image.close();
        const ConfigStore config(m_dir.filePath("Config.ini"));
        FirmwareCatalogue catalogue(config, folder);
        FlashingSequence sequence(catalogue, m_form->firmware().flashingHooks());
        sequence.setWriterFactory([this](const QString &) {
            return std::make_unique<RecordingWriter>(m_update.writerSteps);
        });
        sequence.setAccessCheck([] { return true; });
        sequence.setLogFolder(m_dir.path() + "/Logs");
        const Microcontroller controller = m_form->connection().controller;
        const int after = GetParam().bootloaderAfterMs;
        QObject::connect(m_sim.get(), &DeviceSimulator::firmwareUpdateRequested, &sequence,
                         [&sequence, controller, after] {
                             QTimer::singleShot(after, &sequence, [&sequence, controller] {
                                 sequence.bootloaderArrived(controller);
                             });
                         });

        bool seen = false;
        bool ended = false;
        QElapsedTimer since;
        QTimer look;
        look.setInterval(50);
        QObject::connect(&look, &QTimer::timeout, &sequence, [&] {
            const Phase phase = sequence.phase();
            const bool settled =
                phase == Phase::Succeeded || phase == Phase::Refused || phase == Phase::Stranded;
            if (!settled && since.elapsed() < kUpdateSettleMs)
                return;
            look.stop();
            m_update.phase = phase;
            m_update.outcome = sequence.report().outcome();
            seen = true;
            sequence.abortUpdate();
        });
        QTimer::singleShot(0, m_form.get(), [&] {
            const auto end = qScopeGuard([&ended] { ended = true; });
            since.start();
            look.start();
            if (pullFirst)
                m_sim->stop();
            ASSERT_EQ(sequence.prepare(), FlashingSequence::Preparation::Armed);
            sequence.startUpdate();
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen && ended; }, kUpdateSettleMs + 20000));
    }

    QStringList backups() const
    {
        const QDir folder(transmitterListsFileFolder() + "Backups");
        QStringList paths;
        for (const QString &name : folder.entryList({"*.json"}, QDir::Files))
            paths << folder.filePath(name);
        return paths;
    }

    QTemporaryDir m_dir;
    Messages m_messages;
    std::unique_ptr<DeviceSimulator> m_sim;
    std::unique_ptr<MainWindow> m_form;
    UpdateSeen m_update;
};

TEST_P(FaultMatrix, Cell_EndsAsTheTableSays)
{
    const Cell &cell = GetParam();
    const Expect &expect = cell.expect;
    const bool identifying =
        cell.operation == Operation::Identification || cell.operation == Operation::ReadIr;
    if (!identifying)
        connectCleanly();
    if (HasFatalFailure())
        return;
    const QByteArrayList listBefore = names(m_form->lists().receiverList().transmitters);
    const QList<QByteArray> receiverBefore = m_sim->records();
    if (cell.command)
        m_sim->setFault(cell.command, cell.fault);
    m_sim->clearReceived();

    run(cell.operation, cell.pulledBefore);
    if (HasFatalFailure())
        return;
    // A line that went away is noticed by the port as the event loop runs.
    if (!expect.connected)
        (void)QTest::qWaitFor([this] { return !m_form->port().connected(); }, 5000);
    QTest::qWait(100);

    EXPECT_EQ(m_form->port().connected(), expect.connected);
    EXPECT_EQ(m_form->connection().deviceKind, expect.device);
    if (!expect.connected) {
        EXPECT_EQ(m_form->connection().versionLabel(), "not connected");
    }

    // One message, or none.
    const QStringList &told = m_messages.told;
    if (expect.message) {
        ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
        EXPECT_TRUE(told.at(0).contains(expect.message)) << told.at(0).toStdString();
    } else {
        EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    }

    const QByteArrayList listAfter = names(m_form->lists().receiverList().transmitters);
    if (expect.list == ListAfter::AsBefore) {
        EXPECT_EQ(listAfter, listBefore);
    }
    if (expect.list == ListAfter::AsReceiverHolds) {
        EXPECT_EQ(listAfter, (QByteArrayList{"Kitchen", "Hall", "Garage"}));
    }

    const bool saves =
        cell.operation == Operation::WriteList || cell.operation == Operation::WriteBadList;
    if (saves && !expect.connected) {
        // The editor still holds unsaved changes: closing it must warn.
        EXPECT_TRUE(m_form->lists().receiverListWindow().Changed);
    }
    if (cell.operation == Operation::WriteBadList) {
        EXPECT_EQ(m_sim->received(), QByteArray()) << "nothing goes out after a refused list";
        EXPECT_EQ(m_sim->records(), receiverBefore);
        EXPECT_TRUE(m_form->lists().receiverListWindow().Changed);
    }

    if (cell.operation == Operation::UpdateFirmware) {
        EXPECT_EQ(m_update.phase, expect.phase);
        if (expect.outcome) {
            EXPECT_TRUE(m_update.outcome.contains(expect.outcome))
                << m_update.outcome.toStdString();
        } else {
            EXPECT_TRUE(m_update.outcome.isEmpty()) << m_update.outcome.toStdString();
        }
        // "*U" went out once, unless the port refused it; nothing is written before the boot
        // loader has come.
        EXPECT_EQ(m_sim->received().count("*U"), expect.phase == Phase::Refused ? 0 : 1);
        const bool bootloaderCame = expect.phase == Phase::Succeeded;
        EXPECT_EQ(m_update.writerSteps, bootloaderCame ? 2 : 0);
    }

    // Backups are whole list files, and the message names the one made for this write.
    const QStringList files = backups();
    EXPECT_EQ(files.size(), expect.backup ? 1 : 0);
    for (const QString &path : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(names(parseListFile(file.readAll(), path)),
                  (QByteArrayList{"Kitchen", "Hall", "Garage"}));
        if (!told.isEmpty()) {
            EXPECT_TRUE(told.at(0).contains(QDir::toNativeSeparators(path)))
                << told.at(0).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, ::testing::ValuesIn(kCells),
                         [](const ::testing::TestParamInfo<Cell> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

int main(int argc, char **argv)
{
    // The program's application object: its default error report is what the user sees
    // of an error no handler caught.
    TkApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
