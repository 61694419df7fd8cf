// TMainform: the firmware catalogue (carried by the flashing window), the badge step's
// answers, the update action, the firmware news, and what the flashing window and port
// discovery ask of each other. Without a flashing window (a main window on its own) no
// firmware file is known.
#include "ui/umain.h"

#include "device/com_port.h"
#include "firmware/flashing_sequence.h"
#include "ui/uFirmwareFiles.h"
#include "ui/uFormFirmwareInfo.h"
#include "ui/uFormFirmwareUpdate.h"
#include "ui/uMonitor.h"

namespace
{

DeviceVersion versionOf(const DeviceConnection &c, TDeviceEnum device)
{
    return {device, c.Version_Major, c.Version_Minor};
}

// The flashing window's view of the main window.
class MainformFlashingHooks : public QObject, public FlashingHooks
{
public:
    explicit MainformFlashingHooks(TMainform &mainform) : QObject(&mainform), m_main(mainform) {}

    TController controller() const override { return m_main.connection().Controller; }
    DeviceVersion device() const override
    {
        return versionOf(m_main.connection(), m_main.connection().Device);
    }
    void sendUpdateCommand() override { WriteLastCommandToPort(m_main.port(), "*U"); }
    void showMonitor() override
    {
        if (m_main.FormMonitor)
            m_main.FormMonitor->show();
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

int TMainform::FindNewUpdate() const
{
    if (!FormFirmwareUpdate)
        return -1;
    return FormFirmwareUpdate->catalogue().FindNewUpdate(
        versionOf(*m_connection, m_connection->Device));
}

QString TMainform::firmwareFileName(int index) const
{
    if (!FormFirmwareUpdate)
        return {};
    return FormFirmwareUpdate->catalogue().FirmwareFiles.value(index);
}

void TMainform::setFirmwareNewsCaption(const QString &caption)
{
    if (FormFirmwareInfo)
        FormFirmwareInfo->setWindowTitle(caption);
}

bool TMainform::queryFirmwareCatalogue(TDeviceEnum device)
{
    if (!FormFirmwareUpdate)
        return FlashExplicit();
    return FormFirmwareUpdate->catalogue().refreshAfterIdentification(
        versionOf(*m_connection, device));
}

void TMainform::clearFirmwareFiles()
{
    if (FormFirmwareUpdate)
        FormFirmwareUpdate->catalogue().clear();
}

void TMainform::Action_FirmwareUpdateExecute()
{
    if (!FormFirmwareUpdate)
        return;
    // Modal to this window only, so the flash monitor beside it stays usable.
    FormFirmwareUpdate->setWindowModality(Qt::WindowModal);
    FormFirmwareUpdate->exec();
}

void TMainform::ActionNewFirmwareInfoExecute()
{
    if (!FormFirmwareUpdate || !FormFirmwareInfo)
        return;
    const QString html = FormFirmwareUpdate->catalogue().newsHtml(
        versionOf(*m_connection, m_connection->Device), Language);
    if (html.isEmpty())
        return;
    FormFirmwareInfo->setNews(html);
    FormFirmwareInfo->exec();
}

void TMainform::closeFirmwareWindows()
{
    // A running update closes its window itself once it has ended.
    if (FormFirmwareUpdate && FormFirmwareUpdate->isVisible())
        FormFirmwareUpdate->closeWhenIdle();
    if (FormFirmwareFiles && FormFirmwareFiles->isVisible())
        FormFirmwareFiles->reject();
}

void TMainform::setBootloaderReady()
{
    if (FormFirmwareUpdate)
        FormFirmwareUpdate->setBootloaderReady();
}
