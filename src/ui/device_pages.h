// The main window's pages for a transmitter, a receiver and a repeater: each builds its
// frames and controls from the window's actions, and holds what the window fills in from
// the connection state (version, firmware badge, the buttons a firmware has, the paired
// transmitters). Their buttons run the window's actions; the transmitter page's infrared
// code choice goes to the device settings and follows them.
#pragma once

#include <QList>
#include <QWidget>

class DeviceSettings;
class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;
class StatusBadge;

// The window's actions that the pages' buttons run.
struct PageActions {
    QAction *updateDevice = nullptr;
    QAction *firmwareNews = nullptr; // the firmware badge's click
    QAction *resetSettings = nullptr;
    QAction *setClock = nullptr;
    QAction *manageList = nullptr;
};

// The System frame every device page starts with: the firmware version, "Update Device" and
// the badge of a newer firmware.
class DevicePage : public QWidget
{
public:
    QLabel *versionLabel = nullptr;
    StatusBadge *firmwareBadge = nullptr;

protected:
    // The object names of the version label and badge are the ones tests and the
    // accessibility walk know them by.
    DevicePage(const char *name, const PageActions &actions, const char *versionName,
               const char *badgeName);
    // Adds a button to the System frame's right-hand column, below the ones there.
    void addSystemButton(QPushButton *button);

    QGroupBox *m_system = nullptr;
};

class TransmitterPage : public DevicePage
{
public:
    TransmitterPage(const PageActions &actions, DeviceSettings &settings);
    // Disabled, code 1 to code 4, in the order of IrChoice.
    QList<QRadioButton *> irButtons() const { return m_irButtons; }

    QPushButton *resetButton = nullptr;
    QGroupBox *irCodeGroup = nullptr;

private:
    void bindIrButtons(DeviceSettings &settings);

    QList<QRadioButton *> m_irButtons;
};

class ReceiverPage : public DevicePage
{
public:
    explicit ReceiverPage(const PageActions &actions);

    QPushButton *resetButton = nullptr;
    QLabel *transmitterCountLabel = nullptr;
    QTableWidget *transmitterGrid = nullptr;
};

class RepeaterPage : public DevicePage
{
public:
    explicit RepeaterPage(const PageActions &actions);
};
