// The main window's USB part over the simulated bus: arrivals connect and identify, a
// removal closes the port, a boot loader hides the pictures and closes the device windows
// when the controller changes, a second device takes over, and handler errors are reported.
#include "test_usb_window_fixture.h"
#include "ui/transfer_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <optional>

namespace
{

TEST_F(UsbWindowTest, ReceiverPluggedThenUnplugged_PageFollowsAndPortCloses)
{
    tksim::DeviceSimulator receiver(deRX8);
    std::optional<Qt::CursorShape> cursorWhileOpening;
    QObject::connect(&m_form->port(), &ComPort::afterOpen, m_form.get(), [&] {
        if (const QCursor *cursor = QGuiApplication::overrideCursor())
            cursorWhileOpening = cursor->shape();
    });

    const QString port = plug(receiver);
    ASSERT_TRUE(connectedTo(port));
    EXPECT_EQ(currentPage(), "receiverPage");
    EXPECT_EQ(find<QLabel>("receiverVersionLabel")->text(), "Firmware V1.34");
    // A device on the simulated bus is not passed off as a real one.
    EXPECT_EQ(find<QLabel>("deviceHeadingLabel")->text(), "Tarvesk Mobil Receiver RX8 (simulated)");
    EXPECT_EQ(shownPictures(), QStringList{"newReceiverPicture"});
    EXPECT_EQ(find<QComboBox>("portChooser")->currentText(), port);
    EXPECT_EQ(m_form->connection().controller, atxmega128A3U);
    EXPECT_EQ(cursorWhileOpening, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "cursor restored";

    // The device leaves the bus while its pty still answers: only the handler closes it.
    m_bus->remove(kApplicationVid, tksim::UsbDevicePlayer::applicationPid(deRX8), port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_form->port().connected(); }, kHandledWithinMs));
    EXPECT_EQ(currentPage(), "noDevicePage");
    EXPECT_EQ(shownPictures(), QStringList{"noDevicePicture"});
    EXPECT_EQ(m_form->connection().deviceKind, deNone);
    EXPECT_EQ(m_form->connection().controller, nocontroller);
    EXPECT_FALSE(listedPorts().contains(port));
}

TEST_F(UsbWindowTest, BootloaderArrival_HidesPicturesAndClosesDeviceWindowsOnNewController)
{
    tksim::DeviceSimulator receiver(deRX8);
    ASSERT_TRUE(connectedTo(plug(receiver)));
    TransferWindow transfer(m_form.get());
    m_form->windows().builtTransferWindow = &transfer;
    transfer.show();

    // Same controller as the receiver's: the transfer window stays.
    m_bus->add(kBootloaderVid, 0x2FE6, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->connection().deviceKind == deBootloader; },
                                kHandledWithinMs));
    EXPECT_EQ(shownPictures(), QStringList{});
    EXPECT_EQ(m_form->connection().controller, atxmega128A3U);
    EXPECT_TRUE(transfer.isVisible());
    EXPECT_TRUE(m_form->port().connected()) << "a boot loader leaves the port alone";

    m_bus->add(kBootloaderVid, 0x2FE5, QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_form->connection().controller == atxmega64A3U; },
                                kHandledWithinMs));
    EXPECT_FALSE(transfer.isVisible());
    EXPECT_EQ(m_form->connection().deviceKind, deBootloader);
    EXPECT_EQ(shownPictures(), QStringList{});
}

TEST_F(UsbWindowTest, SecondDevice_ReplacesTheFirst)
{
    tksim::DeviceSimulator receiver(deRX8);
    tksim::DeviceSimulator transmitter(deTX8);
    const QString receiverPort = plug(receiver);
    ASSERT_TRUE(connectedTo(receiverPort));

    const QString transmitterPort = plug(transmitter);
    ASSERT_TRUE(connectedTo(transmitterPort));
    EXPECT_EQ(currentPage(), "transmitterPage");
    EXPECT_EQ(find<QLabel>("transmitterVersionLabel")->text(), "Firmware V1.34");
    EXPECT_EQ(shownPictures(), QStringList{"transmitterPicture"});
    EXPECT_EQ(m_form->connection().deviceKind, deTX8);
    EXPECT_EQ(m_form->connection().controller, atxmega64A3U);
    EXPECT_TRUE(listedPorts().contains(receiverPort));
    EXPECT_EQ(find<QComboBox>("portChooser")->currentText(), transmitterPort);
}

TEST_F(UsbWindowTest, NotifierHandlerError_ReachesTheErrorReport)
{
    auto *usb = m_form->arrival().findChild<UsbHotplug *>();
    ASSERT_NE(usb, nullptr);
    Q_EMIT usb->handlerFailed(QStringLiteral("The device on ttyACM0 is gone."));
    EXPECT_EQ(m_dialogs.shown, QStringList{"The device on ttyACM0 is gone."});
}

// The program ends with a simulator still on the bus: the notifier's bus goes away with the
// window and drops its clients, which must not reach handlers already gone.
TEST_F(UsbWindowTest, WindowDestroyedWithDevicePresent_EndsQuietly)
{
    tksim::DeviceSimulator receiver(deRX8);
    ASSERT_TRUE(connectedTo(plug(receiver)));
    m_form.reset();
    SUCCEED();
}

// The program's window: no scan of the serial ports and no bus before its first frame is
// painted; right after it, the bus is watched and a device plugged in is connected.
class FirstFrameWatchTest : public UsbWindowTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("TKMOBIL_SHARED_DOCUMENTS", m_dir.path().toLocal8Bit());
        qputenv(SimBusServer::kEnvironmentVariable, busPath().toLocal8Bit());
        MainWindowSetup setup{m_dir.filePath(QStringLiteral("Config.ini")), m_dir.path(),
                              &m_dialogs, nullptr};
        setup.watchAfterFirstFrame = true;
        m_form = std::make_unique<MainWindow>(std::move(setup));
        m_form->arrival().startupTimer.stop();
    }
    void TearDown() override
    {
        qunsetenv(SimBusServer::kEnvironmentVariable);
        UsbWindowTest::TearDown();
    }
};

TEST_F(FirstFrameWatchTest, BusWatchedOnlyOnceTheFirstFrameIsPainted)
{
    QCoreApplication::processEvents();
    EXPECT_EQ(m_form->arrival().findChild<UsbHotplug *>(), nullptr) << "watched before shown";

    m_form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_form->arrival().findChild<UsbHotplug *>(); },
                                kHandledWithinMs));
    m_bus = std::make_unique<tksim::BusClient>(busPath());
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_bus->isConnected(); }, kHandledWithinMs));
    tksim::DeviceSimulator receiver(deRX8);
    EXPECT_TRUE(connectedTo(plug(receiver)));
    EXPECT_EQ(currentPage(), "receiverPage");
}

} // namespace
