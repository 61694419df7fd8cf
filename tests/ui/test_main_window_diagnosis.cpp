// The main window when something does not work: the connection check it runs by itself
// (a port it may not open, a port another program holds, a known device that is silent),
// the check from the ribbon, the live protocol trace and its copy and save.
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "diag/diag_fixture.h"
#include "diag/protocol_trace.h"
#include "lists/receiver_list.h"
#include "recording_dialogs.h"
#include "support/memory_com_port.h"
#include "ui/main_window.h"
#include "ui/protocol_trace_window.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

// The window gets a factory for SystemFacts instead of the real system; the lambda reads m_system
// and m_liveIdentify each time it is called, so a test may still change them after open().
class DiagnosisWindowTest : public ::testing::Test
{
protected:
    MainWindow &open(std::unique_ptr<ComPort> port)
    {
        m_form = std::make_unique<MainWindow>(
            MainWindowSetup{m_dir.filePath(QStringLiteral("Config.ini")), m_dir.path(), &m_dialogs,
                            std::move(port), [this] {
                                SystemFacts facts = m_system.facts();
                                if (m_liveIdentify)
                                    facts.identify = m_liveIdentify;
                                return facts;
                            }});
        return *m_form;
    }

    // A memory port whose opening fails as a port the user may not open, or a busy one.
    MainWindow &openWithFailingPort()
    {
        auto port = std::make_unique<MemoryComPort>();
        // Every open fails, so connecting always runs the check, and the name set afterwards is
        // the one each message must mention.
        port->setOpenFails(true);
        MainWindow &form = open(std::move(port));
        form.port().setPortName(QStringLiteral("ttyACM0"));
        return form;
    }

    QString onlyMessage() const
    {
        EXPECT_EQ(m_dialogs.shown.size(), 1) << m_dialogs.shown.join("\n---\n").toStdString();
        // With no message shown, value(0) yields an empty string, so callers still get a QString
        // after the size expectation fails.
        return m_dialogs.shown.value(0);
    }

    QTemporaryDir m_dir;
    DiagFixture m_system;
    std::function<DeviceAnswer(const QString &)> m_liveIdentify; // else the fixture's answer
    RecordingDialogs m_dialogs;
    std::unique_ptr<MainWindow> m_form;
};

TEST_F(DiagnosisWindowTest, PermissionDenied_OneMessageNamesRulesAndGroup)
{
    // Only the user group is present, so the check reports missing group membership and names the
    // rules file.
    m_system.groups = {DiagFixture::kUser};
    openWithFailingPort().connection().connectToChosenPort();
    const QString message = onlyMessage();
    EXPECT_TRUE(message.contains(QLatin1String("ttyACM0")));
    EXPECT_TRUE(message.contains(QLatin1String("60-tkmobil.rules")));
    EXPECT_TRUE(message.contains(QLatin1String("sudo usermod -aG dialout anna")));
    EXPECT_FALSE(message.contains(QLatin1String("[ok]"))) << "only the failed checks";
}

TEST_F(DiagnosisWindowTest, PortBusy_NamesTheHolder)
{
    // A fake process with id 4242 holds /dev/ttyACM0, so the check can name the program in its
    // message.
    m_system.runProcess(4242, "minicom", QStringLiteral("/dev/ttyACM0"));
    openWithFailingPort().connection().connectToChosenPort();
    const QString message = onlyMessage();
    EXPECT_TRUE(message.contains(QLatin1String("minicom (process 4242) holds the port open.")));
    EXPECT_TRUE(message.contains(QLatin1String("Close minicom")));
}

TEST_F(DiagnosisWindowTest, NothingFound_ShowsTheOpenError)
{
    openWithFailingPort().connection().connectToChosenPort();
    EXPECT_FALSE(onlyMessage().isEmpty());
    // Exactly one identification means the check tried the device once before reporting.
    EXPECT_TRUE(m_system.identified.size() == 1) << "the check asked the device itself";
}

TEST_F(DiagnosisWindowTest, KnownDeviceSilent_SaysCheckCableAndPower)
{
    tksim::DeviceSimulator sim(deRX8);
    sim.setFault(tksim::kAnyCommand, {tksim::Fault::Silent});
    const QString path = sim.start();
    // Listing the simulator's path with a USB hardware id makes it a known device; the default
    // ttyACM0 node is removed so only this port is checked.
    m_system.ports = {{path, QStringLiteral("USB\\VID_1F26&PID_8003")}};
    m_system.remove(QStringLiteral("dev/ttyACM0"));
    const QString node = QStringLiteral("dev/pts/") + QFileInfo(path).fileName();
    m_system.makeFile(node);
    ::chmod(m_system.path(node).toLocal8Bit().constData(), 0660);
    m_system.makeFile(QStringLiteral("sys/class/tty/") + QFileInfo(path).fileName());
    // Uses the live identify, so the check really writes to the simulator, which stays silent for
    // any command.
    m_liveIdentify = SystemFacts::live(QString()).identify;
    MainWindow &form = open(std::make_unique<QtComPort>());
    form.port().setPortName(path);
    form.connection().connectToChosenPort();
    const QString message = onlyMessage();
    EXPECT_TRUE(message.contains(QLatin1String("The device did not answer.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String("Check the cable and the device's power")));
    EXPECT_FALSE(form.port().connected()) << "the check let go of the port it tried";
}

TEST_F(DiagnosisWindowTest, UnknownPortSilent_NoMessage)
{
    // With no known ports, a silent port is not worth a message.
    m_system.ports = {};
    auto port = std::make_unique<MemoryComPort>();
    MainWindow &form = open(std::move(port));
    form.port().setPortName(QStringLiteral("ttyS0"));
    form.connection().connectToChosenPort(); // opens, nothing answers
    EXPECT_TRUE(m_dialogs.shown.isEmpty()) << m_dialogs.shown.join("\n").toStdString();
}

TEST_F(DiagnosisWindowTest, RibbonCheck_ShowsEveryCheckOfEveryKnownDevice)
{
    MainWindow &form = open(std::make_unique<MemoryComPort>());
    // The fixture's default system holds ttyACM0 with a device that answers, so the report
    // includes passing checks too.
    form.findChild<QAction *>(QStringLiteral("connectionCheckAction"))->trigger();
    const QString message = onlyMessage();
    EXPECT_TRUE(message.contains(QLatin1String("Port ttyACM0")));
    EXPECT_TRUE(message.contains(QLatin1String("[ok] The device answers")));
}

TEST_F(DiagnosisWindowTest, TraceWindow_ShowsCopiesAndSavesTheFrames)
{
    auto port = std::make_unique<MemoryComPort>();
    // Every write gets the same version line, enough for the trace to hold frames both ways.
    port->setResponder([](const QByteArray &) { return QByteArray("*V0122\n"); });
    MainWindow &form = open(std::move(port));
    form.port().open();
    form.findChild<QAction *>(QStringLiteral("protocolTraceAction"))->trigger();
    auto *traceWindow = form.findChild<ProtocolTraceWindow *>();
    ASSERT_TRUE(traceWindow);
    traceWindow->refresh();
    const QString shown = traceWindow->text()->toPlainText();
    EXPECT_TRUE(shown.contains(QLatin1String(">> D identify"))) << shown.toStdString();
    // The newline at the end of the answer shows as a dot between the bars.
    EXPECT_TRUE(shown.contains(QLatin1String("|*V0122.|"))) << shown.toStdString();

    traceWindow->copyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shown);
    const QString saved = m_dir.filePath(QStringLiteral("trace.txt"));
    traceWindow->saveTo(saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // trimmed() drops any line end the file adds after the text.
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), shown);
}

// The window's trace log is sent to support: a list read leaves no transmitter name in it,
// and the file is the user's own.
TEST_F(DiagnosisWindowTest, ListRead_ProtocolLogHoldsNoNameAndIsPrivate)
{
    // Points the shared documents folder into the temporary directory, so the log lands under
    // m_dir.
    qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toUtf8());
    const QByteArray record =
        tksim::DeviceSimulator::makeRecord("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", "Smith");
    // A receiver that identifies itself, so the window keeps its port open.
    const tksim::DeviceSimulator receiver(deRX8);
    QByteArray identification = "*D" + receiver.identification() + '\n';
    QByteArray version = "*V" + receiver.versionLine() + '\n';
    auto port = std::make_unique<MemoryComPort>();
    port->setResponder([=](const QByteArray &sent) {
        if (sent == "*D")
            return identification;
        if (sent == "*V")
            return version;
        // Other commands get nothing; "*r" gets a four-byte header followed by the record carrying
        // the name.
        return sent == "*r" ? QByteArray("*r\x01\x21", 4) + record : QByteArray();
    });
    MainWindow &form = open(std::move(port));
    form.port().open();
    // The list reads through the window's port, so its frames reach the window's protocol log.
    ReceiverList list(form.port(), [] { return deRX8; });
    ASSERT_EQ(list.readList(), ListReadResult::Read);
    const QString path = m_dir.filePath(QStringLiteral("TKMobil Rarevavuzuve/Logs/Protocol.log"));
    QFile log(path);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("Smith")) << text.toStdString();
    EXPECT_FALSE(text.contains("53 6d 69 74 68")) << text.toStdString();
    // The log is expected to carry the marker name[5] in place of the name itself.
    EXPECT_TRUE(text.contains("name[5]")) << text.toStdString();
    struct stat status {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // Masking with 07777 keeps permission and special bits; only owner read and write may remain.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    qunsetenv("TKMOBIL_SHARED_DOCUMENTS");
}

} // namespace
