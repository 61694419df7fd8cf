// MainWindow: the firmware catalogue (carried by the flashing window), the badge step's
// answers, the update action, the firmware news, and what the flashing window and port
// discovery ask of each other. Without a flashing window (a main window on its own) no
// firmware file is known.
#include "ui/main_window.h"

#include "device/com_port.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/flashing_sequence.h"
#include "ui/application.h"
#include "ui/bootloader_panel.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"

namespace
{

DeviceVersion versionOf(const DeviceConnection &c, DeviceKind device)
{
    return {device, c.versionMajor, c.versionMinor};
}

// The flashing window's view of the main window.
class MainWindowFlashingHooks : public QObject, public FlashingHooks
{
public:
    explicit MainWindowFlashingHooks(MainWindow &mainWindow)
        : QObject(&mainWindow), m_main(mainWindow)
    {
    }

    Microcontroller controller() const override { return m_main.connection().controller; }
    DeviceVersion device() const override
    {
        return versionOf(m_main.connection(), m_main.connection().deviceKind);
    }
    void sendUpdateCommand() override { writeLastCommandToPort(m_main.port(), "*U"); }
    bool applicationConnected() const override { return m_main.port().connected(); }
    void showMonitor() override
    {
        if (FlashLogView *monitor = m_main.flashLogView())
            monitor->show();
    }

private:
    MainWindow &m_main;
};

} // namespace

FlashingHooks &MainWindow::flashingHooks()
{
    if (!m_flashingHooks)
        m_flashingHooks = new MainWindowFlashingHooks(*this);
    return *m_flashingHooks;
}

FlashingWindow *MainWindow::flashingWindow()
{
    if (!builtFlashingWindow && m_windows)
        m_windows->flashingWindow();
    return builtFlashingWindow;
}

FirmwareNewsWindow *MainWindow::firmwareNewsWindow()
{
    if (!builtFirmwareNewsWindow && m_windows)
        m_windows->firmwareNewsWindow();
    return builtFirmwareNewsWindow;
}

FlashLogView *MainWindow::flashLogView()
{
    if (!builtFlashLogView && m_windows)
        m_windows->flashLogView();
    return builtFlashLogView;
}

// The catalogue is filled only through the flashing window: before it is built, no file is
// known.
int MainWindow::newerFirmwareIndex() const
{
    if (!builtFlashingWindow)
        return -1;
    return builtFlashingWindow->catalogue().newerFirmwareIndex(
        versionOf(*m_connection, m_connection->deviceKind));
}

QString MainWindow::firmwareFileName(int index) const
{
    if (!builtFlashingWindow)
        return {};
    return builtFlashingWindow->catalogue().FirmwareFiles.value(index);
}

void MainWindow::setFirmwareNewsCaption(const QString &caption)
{
    m_firmwareNewsCaption = caption;
    if (builtFirmwareNewsWindow)
        builtFirmwareNewsWindow->setWindowTitle(caption);
}

bool MainWindow::queryFirmwareCatalogue(DeviceKind device)
{
    m_lastIdentified = versionOf(*m_connection, device);
    FlashingWindow *flashing = flashingWindow();
    if (!flashing)
        return flashExplicitly();
    // The device that an update started again reports its new version here.
    flashing->sequence().applicationIdentified(m_lastIdentified);
    return flashing->catalogue().refreshAfterIdentification(m_lastIdentified);
}

void MainWindow::clearFirmwareFiles()
{
    if (builtFlashingWindow)
        builtFlashingWindow->catalogue().clear();
}

void MainWindow::openFlashingWindow()
{
    FlashingWindow *flashing = flashingWindow();
    if (!flashing)
        return;
    // Modal to this window only, so the flash monitor beside it stays usable.
    flashing->setWindowModality(Qt::WindowModal);
    flashing->exec();
    // A device the update left in its boot loader is offered here once the window is closed.
    showBootloaderPanel();
}

void MainWindow::showFirmwareNews()
{
    if (!builtFlashingWindow)
        return;
    const QString html = builtFlashingWindow->catalogue().newsHtml(
        versionOf(*m_connection, m_connection->deviceKind), Language);
    FirmwareNewsWindow *news = html.isEmpty() ? nullptr : firmwareNewsWindow();
    if (!news)
        return;
    news->setNews(html);
    news->exec();
}

void MainWindow::closeFirmwareWindows()
{
    // A running update closes its window itself once it has ended.
    if (builtFlashingWindow && builtFlashingWindow->isVisible())
        builtFlashingWindow->closeWhenIdle();
    if (builtFirmwareChooser && builtFirmwareChooser->isVisible())
        builtFirmwareChooser->reject();
}

bool MainWindow::updateAwaitsBootloader() const
{
    return builtFlashingWindow && builtFlashingWindow->isVisible() &&
           builtFlashingWindow->sequence().expectsBootloader();
}

void MainWindow::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    m_waitingBootloader = controller;
    m_waitingBootloaderPath = busPath;
    if (FlashingWindow *flashing = flashingWindow())
        flashing->sequence().bootloaderArrived(controller, busPath);
    showBootloaderPanel();
}

void MainWindow::bootloaderLeft()
{
    m_waitingBootloader = nocontroller;
    m_waitingBootloaderPath.clear();
    if (FlashingWindow *flashing = flashingWindow())
        flashing->sequence().bootloaderLeft();
    showBootloaderPanel();
}

void MainWindow::showBootloaderPanel()
{
    FlashingWindow *flashing = m_waitingBootloader == nocontroller || updateAwaitsBootloader()
                                   ? nullptr
                                   : flashingWindow();
    if (!flashing) {
        m_bootloaderPanel->hide();
        return;
    }
    const QList<RecoveryOption> options =
        recoveryOptions(flashing->catalogue(), m_waitingBootloader);
    m_bootloaderPanel->setOptions(options, preselectedOption(options, m_lastIdentified.deviceKind));
    showDeviceView();
    m_bootloaderPanel->show();
}

void MainWindow::finishBootloaderUpdate()
{
    const RecoveryOption option = m_bootloaderPanel->chosen();
    FlashingWindow *flashing = flashingWindow();
    if (!flashing || option.image.isEmpty() || m_waitingBootloader == nocontroller)
        return;
    // What the device ran before decides about the EEPROM only when it is the kind now
    // written; otherwise its version is unknown.
    const DeviceVersion lastKnown = m_lastIdentified.deviceKind == option.kind
                                        ? m_lastIdentified
                                        : DeviceVersion{option.kind, 0, 0};
    m_bootloaderPanel->hide();
    flashing->setWindowModality(Qt::WindowModal);
    flashing->finishInBootloader(option.kind, option.image, m_waitingBootloader, lastKnown,
                                 m_waitingBootloaderPath);
    showBootloaderPanel();
}
