// TMainform: the infrared code choice, the settings reset and the clock of the device
// pages, carried out by DeviceSettings.
#include "device/device_settings.h"
#include "ui/umain.h"

#include <QRadioButton>

// In the order of IrChoice.
QList<QRadioButton *> TMainform::irButtons() const
{
    return {TX8_IR_Disabled, TX8_IR_Code1, TX8_IR_Code2, TX8_IR_Code3, TX8_IR_Code4};
}

void TMainform::bindSettings()
{
    connect(m_settings.get(), &DeviceSettings::irChoiceChanged, this, &TMainform::showIrChoice);
}

void TMainform::bindIrButtons()
{
    // The choice the settings hold, whenever the transmitter page is first built.
    const QList<QRadioButton *> buttons = irButtons();
    buttons.at(int(m_settings->irChoice()))->setChecked(true);
    for (int i = 0; i < buttons.size(); ++i)
        connect(buttons[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                TX8_IR_Change_(IrChoice(i));
        });
}

void TMainform::TX8_IR_Change_(IrChoice choice)
{
    m_settings->selectIrChoice(choice);
}

void TMainform::showIrChoice()
{
    // Checking the button runs TX8_IR_Change_ with the choice the settings already hold,
    // which changes nothing there.
    if (PageTX8)
        irButtons().at(int(m_settings->irChoice()))->setChecked(true);
}

void TMainform::readTransmitterIRCode()
{
    m_settings->ReadTransmitterIRCode();
}

void TMainform::ActionSetTimeDateExecute()
{
    m_settings->ActionSetTimeDateExecute();
}

void TMainform::ActionRXResetSettingsExecute()
{
    m_settings->ActionRXResetSettingsExecute();
}
