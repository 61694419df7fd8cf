// MainWindow: the device connection on screen (labels, lamp, pictures, port list) and the
// device view refresh that chooses the page from the visible picture.
#include "ui/main_window.h"

#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "device/serial_ports.h"
#include "device/usb_hotplug.h"
#include "ui/busy_indicator.h"
#include "ui/device_pages.h"
#include "ui/led_lamp.h"
#include "ui/status_badge.h"

#include "ui/svg_picture.h"
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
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

    connect(&m_portList, &PortList::entriesChanged, this, &MainWindow::showPortList);
    connect(&m_portList, &PortList::currentIndexChanged, this, &MainWindow::showPortList);
    connect(portChooser, &QComboBox::activated, this, &MainWindow::onPortChosen);
}

void MainWindow::fillPortList()
{
    // The notifier's scan at its creation, moments ago: one scan of the ports at start.
    m_portList.setEntries(m_usb->portListAtCreation());
    m_portList.setCurrentIndex(m_portList.indexOf(m_port->portName()));
    showPortList(); // an empty list changes nothing, yet says that no port was found
}

void MainWindow::showPortList()
{
    const QSignalBlocker quiet(portChooser);
    if (portChooser->count() != m_portList.entries().size() || [this] {
            for (int i = 0; i < portChooser->count(); ++i)
                if (portChooser->itemText(i) != m_portList.entries().at(i))
                    return true;
            return false;
        }()) {
        portChooser->clear();
        portChooser->addItems(m_portList.entries());
    }
    portChooser->setCurrentIndex(m_portList.currentIndex());
    const QString name = m_port->portName();
    const QString placeholder =
        name.isEmpty() && m_portList.entries().isEmpty() ? tk::tr("no port") : name;
    portChooser->setPlaceholderText(placeholder);
    // Wide enough for the longest name it may show, the placeholder's included.
    const QFontMetrics metrics(portChooser->font());
    int widest = metrics.horizontalAdvance(placeholder);
    for (const QString &entry : m_portList.entries())
        widest = std::max(widest, metrics.horizontalAdvance(entry));
    QStyleOptionComboBox option;
    option.initFrom(portChooser);
    const QSize needed = portChooser->style()->sizeFromContents(
        QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), portChooser);
    portChooser->setMinimumWidth(std::max(kPortListWidth, needed.width()));
}

void MainWindow::onPortChosen(int index)
{
    // The chosen name goes to the port at once (an open port reopens under it), then the
    // port-choice handler connects.
    m_portList.setCurrentIndex(index);
    m_port->setPortName(m_portList.currentText());
    connectToChosenPort();
}

void MainWindow::identifyOpenedPort()
{
    m_connection->identifyOpenedPort();
}

void MainWindow::resetAfterClose()
{
    m_connection->resetAfterClose();
}

void MainWindow::connectToChosenPort()
{
    m_connection->connectToChosenPort();
}

void MainWindow::reconnectAfterTimeout()
{
    m_connection->reconnectAfterTimeout();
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
        if (!transmitterPage)
            buildTransmitterPage();
        devicePages->setCurrentWidget(transmitterPage);
        transmitterPage->irCodeGroup->setVisible(can.irChange);
        transmitterPage->resetButton->setVisible(can.settingsReset);
        deviceHeadingLabel->setText(deviceHeading(tk::tr("Tarvesk Mobil Transmitter TX8")));
        deviceHeadingLabel->show();
        transmitterPage->versionLabel->setText(versionText());
        firmwareBadgeStep(transmitterPage->firmwareBadge);
    } else if (shown.rx || shown.newRx) {
        if (!receiverPage)
            buildReceiverPage();
        devicePages->setCurrentWidget(receiverPage);
        receiverPage->resetButton->setVisible(can.settingsReset);
        deviceHeadingLabel->setText(deviceHeading(tk::tr("Tarvesk Mobil Receiver RX8")));
        deviceHeadingLabel->show();
        receiverPage->versionLabel->setText(versionText());
        firmwareBadgeStep(receiverPage->firmwareBadge);
    } else if (shown.repeater) {
        if (!repeaterPage)
            buildRepeaterPage();
        devicePages->setCurrentWidget(repeaterPage);
        deviceHeadingLabel->setText(deviceHeading(tk::tr("Tarvesk Mobil Repeater RP8")));
        deviceHeadingLabel->show();
        repeaterPage->versionLabel->setText(versionText());
        firmwareBadgeStep(repeaterPage->firmwareBadge);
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

QString MainWindow::deviceHeading(const QString &device) const
{
    if (!m_usb || !m_usb->isSimulatedPort(m_port->portName()))
        return device;
    return tk::tr("%1 (simulated)").arg(device);
}

void MainWindow::firmwareBadgeStep(StatusBadge *badge)
{
    const int index = newerFirmwareIndex();
    if (index < 0) {
        badge->hide();
        return;
    }
    const QString version = firmwareFileName(index).mid(6, 4);
    badge->setText(tk::tr("New Firmware V") + version + tk::tr(" available"));
    badge->adjustSize();
    badge->show();
    setFirmwareNewsCaption(tk::tr("New Firmware V") + version);
}

void MainWindow::onReceiverPageShown()
{
    readList();
}
