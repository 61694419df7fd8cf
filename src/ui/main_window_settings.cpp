// MainWindow: the infrared code choice, the settings reset and the clock of the device
// pages, carried out by DeviceSettings.
#include "device/device_settings.h"
#include "ui/main_window.h"

#include "ui/device_pages.h"

#include <QRadioButton>

// In the order of IrChoice.
void MainWindow::bindSettings()
{
    connect(m_settings.get(), &DeviceSettings::irChoiceChanged, this, &MainWindow::showIrChoice);
}

void MainWindow::bindIrButtons()
{
    // The choice the settings hold, whenever the transmitter page is first built.
    const QList<QRadioButton *> buttons = transmitterPage->irButtons();
    buttons.at(int(m_settings->irChoice()))->setChecked(true);
    for (int i = 0; i < buttons.size(); ++i)
        connect(buttons[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                changeIrCode(IrChoice(i));
        });
}

void MainWindow::changeIrCode(IrChoice choice)
{
    m_settings->selectIrChoice(choice);
}

void MainWindow::showIrChoice()
{
    // Checking the button runs changeIrCode with the choice the settings already hold,
    // which changes nothing there.
    if (transmitterPage)
        transmitterPage->irButtons().at(int(m_settings->irChoice()))->setChecked(true);
}

void MainWindow::readTransmitterIRCode()
{
    m_settings->readTransmitterIrCode();
}

void MainWindow::setDeviceClock()
{
    m_settings->setDeviceClock();
}

void MainWindow::resetDeviceSettings()
{
    m_settings->resetDeviceSettings();
}
