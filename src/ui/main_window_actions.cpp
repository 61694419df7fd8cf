// MainWindow: the actions of the ribbon and the device pages, their enable rules, the
// shortcut gate and the information window.
#include "ui/main_window.h"

#include "ui/main_ribbon.h"

#include "app/translate.h"
#include "device/device_capabilities.h"
#include "device/device_settings.h"
#include "ui/firmware_coordinator.h"
#include "ui/info_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QTimer>
#include <QUrl>

void MainWindow::openWebsite()
{
    QDesktopServices::openUrl(QUrl(QLatin1String(kWebsite)));
}

void MainWindow::updateActions()
{
    m_ribbon->updateDeviceAction->setEnabled(m_firmware->updateAvailable());
    m_ribbon->setClockAction->setEnabled(m_settings->enableSetClock());
    m_ribbon->manageListAction->setEnabled(deviceCapabilities(*m_connection).listWrite);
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
    // The client area's first paint belongs to the window's first frame, which Qt paints
    // in one go: what waits for the window is done once that frame is.
    if (event->type() == QEvent::Paint && watched == centralWidget()) {
        centralWidget()->removeEventFilter(this);
        QTimer::singleShot(0, this, &MainWindow::firstFramePainted);
    }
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
