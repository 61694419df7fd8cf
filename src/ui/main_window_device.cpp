// MainWindow: the device connection on screen (labels, lamp, pictures) and the device view
// refresh that chooses the page from the visible picture.
#include "ui/main_window.h"

#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "firmware/firmware_catalogue.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/device_arrival.h"
#include "ui/device_pages.h"
#include "ui/firmware_coordinator.h"
#include "ui/list_coordinator.h"
#include "ui/status_badge.h"
#include "ui/svg_picture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>

namespace
{
Q_LOGGING_CATEGORY(lcDeviceView, "tk.ui.main")
} // namespace

void MainWindow::bindConnection()
{
    // Repaint at once: the identification blocks the event loop while the text grows.
    connect(m_connection.get(), &DeviceConnection::deviceLabelChanged, this,
            [this](const QString &text) {
                identificationLabel->setText(text);
                identificationLabel->setToolTip(text); // the whole text where the label cuts it
                identificationLabel->repaint();
            });
    connect(m_connection.get(), &DeviceConnection::versionLabelChanged, this,
            [this](const QString &text) {
                connectionVersionLabel->setText(text);
                connectionVersionLabel->repaint();
            });
    connect(m_connection.get(), &DeviceConnection::progressVisibleChanged, this,
            [this](bool visible) {
                busyIndicator->setVisible(visible);
                if (visible)
                    busyIndicator->repaint();
            });
    connect(m_connection.get(), &DeviceConnection::picturesChanged, this,
            &MainWindow::showPictures);
    connect(m_connection.get(), &DeviceConnection::firmwareUpdateEnabledChanged, updateDeviceAction,
            &QAction::setEnabled);
}

void MainWindow::showPictures()
{
    const DevicePictures &shown = m_connection->pictures();
    transmitterPicture->setVisible(shown.tx);
    receiverPicture->setVisible(shown.rx);
    newReceiverPicture->setVisible(shown.newRx);
    repeaterPicture->setVisible(shown.repeater);
    noDevicePicture->setVisible(shown.off);
}

QString MainWindow::versionText() const
{
    return tk::tr("Firmware V") + QString::number(m_connection->versionMajor) + '.' +
           QString::number(m_connection->versionMinor);
}

void MainWindow::showDeviceView()
{
    const DevicePictures &shown = m_connection->pictures();
    const DeviceCapabilities can = deviceCapabilities(*m_connection);
    infoText->setUpdatesEnabled(false);
    infoText->clear();
    if (shown.tx) {
        if (!transmitterPage) {
            transmitterPage = new TransmitterPage(pageActions(), *m_settings);
            addPage(transmitterPage);
        }
        transmitterPage->irCodeGroup->setVisible(can.irChange);
        transmitterPage->resetButton->setVisible(can.settingsReset);
        showPage(transmitterPage, tk::tr("Tarvesk Mobil Transmitter TX8"));
    } else if (shown.rx || shown.newRx) {
        if (!receiverPage) {
            receiverPage = new ReceiverPage(pageActions());
            addPage(receiverPage);
            m_lists->setReceiverPage(receiverPage);
        }
        receiverPage->resetButton->setVisible(can.settingsReset);
        showPage(receiverPage, tk::tr("Tarvesk Mobil Receiver RX8"));
    } else if (shown.repeater) {
        if (!repeaterPage) {
            repeaterPage = new RepeaterPage(pageActions());
            addPage(repeaterPage);
        }
        showPage(repeaterPage, tk::tr("Tarvesk Mobil Repeater RP8"));
    } else {
        devicePages->setCurrentWidget(noDevicePage);
        // Visibility stays: hidden at start, shown once a device has been.
        deviceHeadingLabel->setText(tk::tr("No device connected"));
        infoText->setPlainText(
            tk::tr("Please connect the Tarvesk Mobil device with the USB port of the computer.") +
            QStringLiteral("\n\n") +
            tk::tr("If the Tarvesk Mobil device is switched off, you have to switch the device "
                   "on again."));
    }
    infoText->setUpdatesEnabled(true);
    qCInfo(lcDeviceView).noquote() << "device view:" << deviceHeadingLabel->text();
}

void MainWindow::showPage(DevicePage *page, const QString &device)
{
    devicePages->setCurrentWidget(page);
    deviceHeadingLabel->setText(deviceHeading(device));
    deviceHeadingLabel->show();
    page->versionLabel->setText(versionText());
    showFirmwareBadge(page->firmwareBadge);
}

QString MainWindow::deviceHeading(const QString &device) const
{
    if (!m_arrival->isSimulatedPort(m_port->portName()))
        return device;
    return tk::tr("%1 (simulated)").arg(device);
}

void MainWindow::showFirmwareBadge(StatusBadge *badge)
{
    const QString version = m_firmware->newerFirmwareVersion();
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
    m_bootloaderPanel->setOptions(options, preselected);
    showDeviceView();
    m_bootloaderPanel->show();
}
