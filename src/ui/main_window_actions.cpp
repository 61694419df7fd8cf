// MainWindow: the actions of the ribbon and the device pages, their enable rules, the
// shortcut gate and the information window.
#include "ui/main_window.h"

#include "app/translate.h"
#include "device/device_capabilities.h"
#include "device/device_settings.h"
#include "ui/firmware_coordinator.h"
#include "ui/info_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QUrl>

QString MainWindow::manualPath(const QString &programFolder, const QString &language)
{
    const QDir folder(programFolder);
    const QString own = folder.filePath(QStringLiteral("manual.%1.html").arg(language));
    return QFile::exists(own) ? own : folder.filePath(QStringLiteral("manual.en.html"));
}

void MainWindow::openManual()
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

void MainWindow::openWebsite()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kWebsite)));
}

void MainWindow::updateActions()
{
    updateDeviceAction->setEnabled(m_firmware->updateAvailable());
    setClockAction->setEnabled(m_settings->enableSetClock());
    manageListAction->setEnabled(deviceCapabilities(*m_connection).listWrite);
}

bool MainWindow::isShortCut() const
{
    return isActiveWindow();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // A shortcut of one of the window's actions while another window is active is swallowed.
    if (event->type() == QEvent::Shortcut && qobject_cast<QAction *>(watched) && !isShortCut())
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showInformationWindow()
{
    if (!m_infoWindow) {
        m_infoWindow = new InfoWindow(this);
        m_infoWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_infoWindow->popUp(this);
}
