// TMainform: the actions of the ribbon and the device pages, their enable rules, the
// shortcut gate and the information window.
#include "ui/umain.h"

#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "device/device_settings.h"
#include "firmware/firmware_catalogue.h"
#include "ui/info_window.h"
#include "ui/uFormFirmwareUpdate.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QUrl>

QString TMainform::manualPath(const QString &programFolder, const QString &language)
{
    const QDir folder(programFolder);
    const QString own = folder.filePath(QStringLiteral("manual.%1.html").arg(language));
    return QFile::exists(own) ? own : folder.filePath(QStringLiteral("manual.en.html"));
}

void TMainform::Action_PDFHelpExecute()
{
    const QString manual = manualPath(m_programFolder, Language);
    if (!QFile::exists(manual)) {
        m_dialogs->showMessage(MessageKind::Warning,
                               tk::tr("The manual %1 is missing. Please install the program again.")
                                   .arg(QDir::toNativeSeparators(manual)),
                               mbOK);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        m_dialogs->showMessage(
            MessageKind::Warning,
            tk::tr("No program could be started to show the manual %1. Please open it in a web "
                   "browser.")
                .arg(QDir::toNativeSeparators(manual)),
            mbOK);
}

void TMainform::Action_ShowWebsiteExecute()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kWebsite)));
}

void TMainform::Action_WebupdateExecute()
{
    showWebUpdateWindow();
}

void TMainform::ActionTransmitterListExecute()
{
    fillTransmitterGrids(true, true);
    showCallersFormModal();
}

bool TMainform::FlashExplicit() const
{
    if (FormFirmwareUpdate)
        return FormFirmwareUpdate->catalogue().Flash_Explicit();
    return FirmwareCatalogue::readFlashExplicit(*m_config);
}

void TMainform::UpdateActions()
{
    Action_FirmwareUpdateUpdate();
    ActionSetTimeDateUpdate();
    ActionTransmitterListUpdate();
}

void TMainform::Action_FirmwareUpdateUpdate()
{
    Action_FirmwareUpdate->setEnabled((FlashExplicit() && m_port->connected()) ||
                                      FindNewUpdate() >= 0);
}

void TMainform::ActionSetTimeDateUpdate()
{
    ActionSetTimeDate->setEnabled(m_settings->ActionSetTimeDateUpdate());
}

void TMainform::ActionTransmitterListUpdate()
{
    ActionTransmitterList->setEnabled(deviceCapabilities(*m_connection).listWrite);
}

bool TMainform::IsShortCut() const
{
    return isActiveWindow();
}

bool TMainform::eventFilter(QObject *watched, QEvent *event)
{
    // A shortcut of one of the window's actions while another window is active is swallowed.
    if (event->type() == QEvent::Shortcut && qobject_cast<QAction *>(watched) && !IsShortCut())
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TMainform::showInformationWindow()
{
    if (!m_infoWindow) {
        m_infoWindow = new InfoWindow(this);
        m_infoWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_infoWindow->popUp(this);
}
