// TMainform: the firmware catalogue (carried by the flashing window), the badge step's
// answers, the update action, the firmware news, and what the flashing window and port
// discovery ask of each other. Without a flashing window (a main window on its own) no
// firmware file is known.
#include "ui/umain.h"

#include "device/com_port.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/flashing_sequence.h"
#include "ui/application.h"
#include "ui/bootloader_panel.h"
#include "ui/uFirmwareFiles.h"
#include "ui/uFormFirmwareInfo.h"
#include "ui/uFormFirmwareUpdate.h"
#include "ui/uMonitor.h"

namespace
{

DeviceVersion versionOf(const DeviceConnection &c, DeviceKind device)
{
    return {device, c.versionMajor, c.versionMinor};
}

// The flashing window's view of the main window.
class MainformFlashingHooks : public QObject, public FlashingHooks
{
public:
    explicit MainformFlashingHooks(TMainform &mainform) : QObject(&mainform), m_main(mainform) {}

    Microcontroller controller() const override { return m_main.connection().controller; }
    DeviceVersion device() const override
    {
        return versionOf(m_main.connection(), m_main.connection().deviceKind);
    }
    void sendUpdateCommand() override { WriteLastCommandToPort(m_main.port(), "*U"); }
    bool applicationConnected() const override { return m_main.port().connected(); }
    void showMonitor() override
    {
        if (TFormMonitor *monitor = m_main.monitorWindow())
            monitor->show();
    }

private:
    TMainform &m_main;
};

} // namespace

FlashingHooks &TMainform::flashingHooks()
{
    if (!m_flashingHooks)
        m_flashingHooks = new MainformFlashingHooks(*this);
    return *m_flashingHooks;
}

TFormFirmwareUpdate *TMainform::flashingWindow()
{
    if (!FormFirmwareUpdate && m_windows)
        m_windows->formFirmwareUpdate();
    return FormFirmwareUpdate;
}

TFormFirmwareInfo *TMainform::firmwareNewsWindow()
{
    if (!FormFirmwareInfo && m_windows)
        m_windows->formFirmwareInfo();
    return FormFirmwareInfo;
}

TFormMonitor *TMainform::monitorWindow()
{
    if (!FormMonitor && m_windows)
        m_windows->formMonitor();
    return FormMonitor;
}

// The catalogue is filled only through the flashing window: before it is built, no file is
// known.
int TMainform::FindNewUpdate() const
{
    if (!FormFirmwareUpdate)
        return -1;
    return FormFirmwareUpdate->catalogue().FindNewUpdate(
        versionOf(*m_connection, m_connection->deviceKind));
}

QString TMainform::firmwareFileName(int index) const
{
    if (!FormFirmwareUpdate)
        return {};
    return FormFirmwareUpdate->catalogue().FirmwareFiles.value(index);
}

void TMainform::setFirmwareNewsCaption(const QString &caption)
{
    m_firmwareNewsCaption = caption;
    if (FormFirmwareInfo)
        FormFirmwareInfo->setWindowTitle(caption);
}

bool TMainform::queryFirmwareCatalogue(DeviceKind device)
{
    m_lastIdentified = versionOf(*m_connection, device);
    TFormFirmwareUpdate *flashing = flashingWindow();
    if (!flashing)
        return FlashExplicit();
    // The device that an update started again reports its new version here.
    flashing->sequence().applicationIdentified(m_lastIdentified);
    return flashing->catalogue().refreshAfterIdentification(m_lastIdentified);
}

void TMainform::clearFirmwareFiles()
{
    if (FormFirmwareUpdate)
        FormFirmwareUpdate->catalogue().clear();
}

void TMainform::Action_FirmwareUpdateExecute()
{
    TFormFirmwareUpdate *flashing = flashingWindow();
    if (!flashing)
        return;
    // Modal to this window only, so the flash monitor beside it stays usable.
    flashing->setWindowModality(Qt::WindowModal);
    flashing->exec();
    // A device the update left in its boot loader is offered here once the window is closed.
    showBootloaderPanel();
}

void TMainform::ActionNewFirmwareInfoExecute()
{
    if (!FormFirmwareUpdate)
        return;
    const QString html = FormFirmwareUpdate->catalogue().newsHtml(
        versionOf(*m_connection, m_connection->deviceKind), Language);
    TFormFirmwareInfo *news = html.isEmpty() ? nullptr : firmwareNewsWindow();
    if (!news)
        return;
    news->setNews(html);
    news->exec();
}

void TMainform::closeFirmwareWindows()
{
    // A running update closes its window itself once it has ended.
    if (FormFirmwareUpdate && FormFirmwareUpdate->isVisible())
        FormFirmwareUpdate->closeWhenIdle();
    if (FormFirmwareFiles && FormFirmwareFiles->isVisible())
        FormFirmwareFiles->reject();
}

bool TMainform::updateAwaitsBootloader() const
{
    return FormFirmwareUpdate && FormFirmwareUpdate->isVisible() &&
           FormFirmwareUpdate->sequence().expectsBootloader();
}

void TMainform::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    m_waitingBootloader = controller;
    m_waitingBootloaderPath = busPath;
    if (TFormFirmwareUpdate *flashing = flashingWindow())
        flashing->sequence().bootloaderArrived(controller, busPath);
    showBootloaderPanel();
}

void TMainform::bootloaderLeft()
{
    m_waitingBootloader = nocontroller;
    m_waitingBootloaderPath.clear();
    if (TFormFirmwareUpdate *flashing = flashingWindow())
        flashing->sequence().bootloaderLeft();
    showBootloaderPanel();
}

void TMainform::showBootloaderPanel()
{
    TFormFirmwareUpdate *flashing = m_waitingBootloader == nocontroller || updateAwaitsBootloader()
                                        ? nullptr
                                        : flashingWindow();
    if (!flashing) {
        m_bootloaderPanel->hide();
        return;
    }
    const QList<RecoveryOption> options =
        recoveryOptions(flashing->catalogue(), m_waitingBootloader);
    m_bootloaderPanel->setOptions(options, preselectedOption(options, m_lastIdentified.deviceKind));
    RefreshDeviceView();
    m_bootloaderPanel->show();
}

void TMainform::finishBootloaderUpdate()
{
    const RecoveryOption option = m_bootloaderPanel->chosen();
    TFormFirmwareUpdate *flashing = flashingWindow();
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
