// MainWindow: the device connection on screen (labels, lamp, pictures) and the device view
// refresh that chooses the page from the visible picture.
#include "ui/main_window.h"

#include "ui/main_ribbon.h"

#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "firmware/firmware_catalogue.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/device_arrival.h"
#include "ui/device_pages.h"
#include "ui/device_picture_area.h"
#include "ui/firmware_coordinator.h"
#include "ui/information_panel.h"
#include "ui/list_coordinator.h"
#include "ui/status_badge.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>

namespace
{
Q_LOGGING_CATEGORY(lcDeviceView, "tk.ui.main")
} // namespace

// The panel's busy indicator, the device pictures and the ribbon's update action follow the
// connection's own signals.
void MainWindow::bindConnection()
{
    connect(m_connection.get(), &DeviceConnection::progressVisibleChanged, this,
            [this](bool visible) {
                m_panel->busyIndicator->setVisible(visible);
                // repaint() paints the indicator at once rather than on a later pass of the event
                // loop, so it is on screen before the next steps run.
                if (visible)
                    m_panel->busyIndicator->repaint();
            });
    connect(m_connection.get(), &DeviceConnection::picturesChanged, this,
            [this] { m_pictures->showPictures(m_connection->pictures()); });
    connect(m_connection.get(), &DeviceConnection::firmwareUpdateEnabledChanged,
            m_ribbon->updateDeviceAction, &QAction::setEnabled);
}

QString MainWindow::versionText() const
{
    // Major 2 and minor 10 give "Firmware V2.10"; each part is a plain decimal with no padding.
    return tk::tr("Firmware V") + QString::number(m_connection->versionMajor) + '.' +
           QString::number(m_connection->versionMinor);
}

void MainWindow::showDeviceView()
{
    // The page follows the pictures on show, not deviceKind: a transmitter picture wins over a
    // receiver one, an old or new receiver picture gives the same page, and no picture gives the
    // empty panel.
    const DevicePictures &shown = m_connection->pictures();
    const DeviceCapabilities can = deviceCapabilities(*m_connection);
    if (shown.tx) {
        TransmitterPage *page = m_panel->transmitterPage();
        // Controls the device's capabilities do not allow are hidden, not disabled.
        page->irCodeGroup->setVisible(can.irChange);
        page->resetButton->setVisible(can.settingsReset);
        showPage(page, tk::tr("Tarvesk Mobil Transmitter TX8"));
    } else if (shown.rx || shown.newRx) {
        ReceiverPage *page = m_panel->receiverPage();
        page->resetButton->setVisible(can.settingsReset);
        showPage(page, tk::tr("Tarvesk Mobil Receiver RX8"));
    } else if (shown.repeater) {
        showPage(m_panel->repeaterPage(), tk::tr("Tarvesk Mobil Repeater RP8"));
    } else {
        m_panel->showNoDevice();
    }
    qCInfo(lcDeviceView).noquote() << "device view:" << m_panel->headingLabel->text();
}

void MainWindow::showPage(DevicePage *page, const QString &device)
{
    m_panel->showPage(page, deviceHeading(device), versionText());
    // Each page shown refreshes its firmware badge from the catalogue's current answer.
    showFirmwareBadge(page->firmwareBadge);
}

QString MainWindow::deviceHeading(const QString &device) const
{
    // On a simulated port the heading reads, for example, "Tarvesk Mobil Receiver RX8
    // (simulated)".
    if (!m_arrival->isSimulatedPort(m_port->portName()))
        return device;
    return tk::tr("%1 (simulated)").arg(device);
}

void MainWindow::showFirmwareBadge(StatusBadge *badge)
{
    const QString version = m_firmware->newerFirmwareVersion();
    // An empty version means no newer firmware is known: the badge is hidden and the news caption
    // is left as it was.
    if (version.isEmpty()) {
        badge->hide();
        return;
    }
    badge->setText(newFirmwareCaption(version));
    badge->adjustSize();
    badge->show();
    m_firmware->setNewsCaption(newFirmwareTitle(version));
}

void MainWindow::showBootloaderOffer(const QList<RecoveryOption> &options, qsizetype preselected)
{
    m_panel->bootloaderPanel->setOptions(options, preselected);
    // The options are set first, then the page is chosen again before the panel is shown on it.
    showDeviceView();
    m_panel->bootloaderPanel->show();
}
