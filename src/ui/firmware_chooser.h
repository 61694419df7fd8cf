// The firmware file chooser FirmwareChooser, for explicit flashing: lists the images of
// the connected device kind in the firmware folder, lets the user pick one, and carries
// the choice to overwrite the EEPROM too (configuration key "Flash_EEPROM", written on
// every click). Closed with "&Select" or a double click on a file; closed any other way
// (its close box, Escape, a removed device) nothing is chosen.
#pragma once

#include "device/device_types.h"

#include <QDialog>

class ConfigStore;
class QCheckBox;
class QListWidget;
class QPushButton;

class FirmwareChooser : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 325;
    static constexpr int kClientHeight = 243;

    FirmwareChooser(ConfigStore &config, QWidget *mainWindow = nullptr);

    // What the next showing lists: the firmware folder (ending in a separator) and the
    // device kind whose file mask applies.
    void setSource(const QString &folder, DeviceKind device);
    // The selected entry as a full path when the chooser was closed by choosing; empty
    // otherwise.
    QString chosenImage() const;

    void onShown();
    void onEepromToggled();
    void onFileSelected();
    void onFileDoubleClicked();
    void chooseSelected();

    QListWidget *FileListBox = nullptr;
    QCheckBox *eepromCheckBox = nullptr;
    QPushButton *SelectButton = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The selected entry's full path; empty without a selection.
    QString selectedPath() const;
    bool selectionIsFile() const;

    ConfigStore &m_config;
    QString m_folder;
    DeviceKind m_device = deNone;
};
