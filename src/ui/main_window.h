// The main window MainWindow: the ribbon (MainRibbon) with the port list and the commands,
// the device picture (DevicePictureArea), and the information panel (InformationPanel)
// with one page per device kind that showDeviceView chooses from the connection state. It
// owns the serial port, the device connection and the configuration store, and arranges
// the classes that do the work:
//   DeviceArrival       USB notifier, port discovery, the port list, the start-up search
//   FirmwareCoordinator the firmware catalogue's answers, the flashing and news windows,
//                       a device left waiting in its boot loader
//   ListCoordinator     the receiver's list, its grids and the list editor
//   DeviceSettings      the infrared code, settings reset and clock
//   Diagnostics         protocol trace, connection check, support information
//   LanguageChoice      the language, its catalogues, translating the windows
// The windows after this one (flashing, transfer, self-update, ...) are in its WindowSet,
// built by the program's ProgramWindows when first needed.
//
// The class is spread over a few files:
//   main_window.cpp          construction, layout and the wiring of the parts
//   main_window_start.cpp    initialiseWindow, what the language composes, placement, closing
//   main_window_device.cpp   the connection on screen and showDeviceView
//   main_window_actions.cpp  the actions' enable rules, the shortcut gate, the first frame,
//                            the website and the info window
#pragma once

#include "app/config_store.h"
#include "app/dialog_service.h"
#include "device/com_port.h"
#include "device/connection.h"
#include "diag/system_facts.h"
#include "firmware/bootloader_recovery.h"
#include "ui/window_set.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class DeviceArrival;
class DevicePictureArea;
class DevicePage;
class DeviceSettings;
class Diagnostics;
class FirmwareCoordinator;
class InformationPanel;
class InfoWindow;
class LanguageChoice;
class ListCoordinator;
class MainRibbon;
class StatusBadge;
struct PageActions;

// What the program (or a test) hands the main window at creation.
struct MainWindowSetup {
    QString configPath;    // empty: the per-user Config.ini
    QString programFolder; // where the catalogues and the manual lie; empty: the program's
                           // resource folder (beside it, or share/tkmobil when installed)
    DialogService *dialogs = nullptr;              // nullptr: message boxes
    std::unique_ptr<ComPort> port;                 // nullptr: the system's serial port
    std::function<SystemFacts()> systemFacts = {}; // empty: the running system's
    // Where a failure outside any dialog is reported (the USB notifier's handlers); empty:
    // an error message through dialogs.
    std::function<void(const QString &)> errorReport = {};
    // The program's window watches the USB bus (a scan of every serial port) only once its
    // first frame is on screen; a window under test watches it from the start.
    bool watchAfterFirstFrame = false;
};

class MainWindow : public QMainWindow, public ConnectionHooks
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 875;
    static constexpr int kClientHeight = 595;
    // The smallest outer size is 890 x 620; less a usual frame for the client area.
    static constexpr int kMinimumClientHeight = 620 - 39;
    static constexpr char kWebsite[] = "https://www.tarvesk-mobil.example/";

    explicit MainWindow(MainWindowSetup setup = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shared with the other windows.
    ConfigStore &config() const { return *m_config; }
    DialogService &dialogs() const { return *m_dialogs; }
    ComPort &port() const { return *m_port; }
    DeviceConnection &connection() const { return *m_connection; }
    const QString &programFolder() const { return m_programFolder; }
    // The windows after this one, as far as built; ProgramWindows builds them on demand.
    WindowSet &windows() { return m_windows; }

    // The parts the window arranges.
    DeviceArrival &arrival() const { return *m_arrival; }
    FirmwareCoordinator &firmware() const { return *m_firmware; }
    ListCoordinator &lists() const { return *m_lists; }
    Diagnostics &diagnostics() const { return *m_diagnostics; }

    // Lower-case code of the user interface's language.
    const QString &language() const;

    // What the connection asks of the window.
    void readTransmitterIRCode() override;
    bool queryFirmwareCatalogue(DeviceKind device) override;
    void clearFirmwareFiles() override;
    void refreshDeviceView() override { showDeviceView(); }

    // Page, titles and firmware texts from the connection state.
    void showDeviceView();
    void chooseGerman();
    void chooseEnglish();
    // Restores the window when minimised and brings it to the front.
    void bringToFront();
    // The enable rules of the actions; runs whenever the program is about to wait.
    void updateActions();
    // The window takes keys as its shortcuts only while it is the active window.
    bool isShortCut() const;

Q_SIGNALS:
    // The window has closed; the program ends.
    void closed();
    // The window's first frame is on screen; sent once, after that frame.
    void firstFramePainted();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // main_window.cpp
    void createParts(std::function<void(const QString &)> errorReport,
                     std::function<SystemFacts()> systemFacts);
    PageActions pageActions() const;
    void wireParts();

    // main_window_start.cpp
    void initialiseWindow(bool watchAfterFirstFrame);
    void showWindowCaption();
    // What the window composes in the language: the caption, the ribbon's language
    // entries, the port list and lamp, the device view.
    void showLanguage();

    // main_window_device.cpp
    void bindConnection();
    void showPage(DevicePage *page, const QString &device);
    void showFirmwareBadge(StatusBadge *badge);
    // The page's heading for this device: a device on the simulated bus is said to be one.
    QString deviceHeading(const QString &device) const;
    QString versionText() const;
    void showBootloaderOffer(const QList<RecoveryOption> &options, qsizetype preselected);

    // main_window_actions.cpp
    void openWebsite();
    void showInformationWindow();

    // Services
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<DialogService> m_ownDialogs;
    DialogService *m_dialogs = nullptr;
    std::unique_ptr<ComPort> m_port;
    std::unique_ptr<DeviceConnection> m_connection;
    QString m_programFolder;
    WindowSet m_windows;

    // The parts
    std::unique_ptr<DeviceSettings> m_settings;
    std::unique_ptr<FirmwareCoordinator> m_firmware;
    std::unique_ptr<DeviceArrival> m_arrival;
    std::unique_ptr<ListCoordinator> m_lists;
    std::unique_ptr<Diagnostics> m_diagnostics; // its trace listens to m_port: it goes first
    std::unique_ptr<LanguageChoice> m_language;

    QMetaObject::Connection m_idleHook;
    bool m_placementApplied = false;
    bool m_placementSaved = false;
    QPointer<InfoWindow> m_infoWindow;

    // Controls
    MainRibbon *m_ribbon = nullptr;
    DevicePictureArea *m_pictures = nullptr;
    InformationPanel *m_panel = nullptr;
};
