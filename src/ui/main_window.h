// The main window MainWindow: the ribbon with the port list and the commands, the device
// picture, and one page per device kind (transmitter, receiver, repeater, none) that
// RefreshDeviceView chooses from the connection state. It owns the serial port, the device
// connection, the configuration store and the timers, and implements what the connection
// asks of the windows (ConnectionHooks).
//
// The class is spread over several files by concern:
//   main_window.cpp          construction and layout
//   main_window_start.cpp    initialiseWindow, language, placement, closing
//   main_window_device.cpp   connection binding, RefreshDeviceView, the port list
//   main_window_actions.cpp  actions, their enable rules, shortcut gate, info window
//   main_window_settings.cpp the infrared code, settings reset and clock of the device pages
//   main_window_lists.cpp    the receiver list: read, grids, list editor, backups
//   main_window_usb.cpp      the USB notifier, port discovery and what it asks of the windows
//   main_window_firmware.cpp the firmware catalogue, the flashing and firmware news windows
//   main_window_update.cpp   the program update check and the web update window
#pragma once

#include "app/config_store.h"
#include "app/dialog_service.h"
#include "device/com_port.h"
#include "device/connection.h"
#include "device/usb_discovery.h"
#include "device/usb_port_list.h"
#include "diag/protocol_trace.h"
#include "diag/system_facts.h"
#include "firmware/firmware_catalogue.h"
#include "lists/receiver_list.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class SvgPicture;
class QTableWidget;
class QTextEdit;
class ReceiverPage;
class RepeaterPage;
class TransmitterPage;
struct PageActions;
class BootloaderPanel;
class BusyIndicator;
class DeviceSettings;
enum class IrChoice;
class InfoWindow;
class LedLamp;
class Ribbon;
class StatusBadge;
class TransferWindow;
class FlashingWindow;
class FirmwareChooser;
class FlashLogView;
class FirmwareNewsWindow;
class FlashingHooks;
class UsbHotplug;
class ReceiverListWindow;
class SelfUpdateWindow;
class Diagnostics;
class QtCatalogue;
class ProgramWindows;
namespace tk
{
class Catalogue;
}

// What the program (or a test) hands the main window at creation.
struct MainWindowSetup {
    QString configPath;    // empty: the per-user Config.ini
    QString programFolder; // where the catalogues and the manual lie; empty: the program's
                           // resource folder (beside it, or share/tkmobil when installed)
    DialogService *dialogs = nullptr;              // nullptr: message boxes
    std::unique_ptr<ComPort> port;                 // nullptr: the system's serial port
    std::function<SystemFacts()> systemFacts = {}; // empty: the running system's
};

class MainWindow : public QMainWindow, public ConnectionHooks, public UsbDiscoveryHooks
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 875;
    static constexpr int kClientHeight = 595;
    // The smallest outer size is 890 x 620; less a usual frame for the client area.
    static constexpr int kMinimumClientHeight = 620 - 39;
    static constexpr int kPictureAreaWidth = 289;
    static constexpr int kInfoPanelWidth = 586;
    static constexpr int kPortListWidth = 95;
    static constexpr int kStartupTimerMs = 2000;
    static constexpr char kWebsite[] = "https://www.tarvesk-mobil.example/";
    // The user guide in the program's resource folder: manual.<language>.html, English
    // where the language has none.
    static QString manualPath(const QString &programFolder, const QString &language);

    explicit MainWindow(MainWindowSetup setup = {}, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Shared with the other windows.
    ConfigStore &config() const { return *m_config; }
    DialogService &dialogs() const { return *m_dialogs; }
    ComPort &port() const { return *m_port; }
    DeviceConnection &connection() const { return *m_connection; }
    PortList &portList() { return m_portList; }
    const QString &programFolder() const { return m_programFolder; }
    QString firmwareUpdatesFolder() const;
    QString transmitterListsFileFolder() const;

    // Lower-case language code of the user interface.
    QString Language;
    // The receiver's list with its Cloning flag, and the list editor (main_window_lists.cpp).
    ReceiverList &receiverList();
    ReceiverListWindow &receiverListWindow();

    // The windows after this one, once built. ProgramWindows builds them when first needed;
    // without it (a main window on its own) there are none but those a caller sets here.
    void setProgramWindows(ProgramWindows *windows) { m_windows = windows; }
    QPointer<TransferWindow> builtTransferWindow;
    QPointer<FlashingWindow> builtFlashingWindow;
    QPointer<FirmwareChooser> builtFirmwareChooser;
    QPointer<FlashLogView> builtFlashLogView;
    QPointer<FirmwareNewsWindow> builtFirmwareNewsWindow;
    QPointer<SelfUpdateWindow> builtSelfUpdateWindow;
    // What the flashing window asks of this one: the device, the port, the monitor.
    FlashingHooks &flashingHooks();
    // The windows, built where they are not yet; nullptr without ProgramWindows.
    FlashingWindow *flashingWindow();
    FirmwareNewsWindow *firmwareNewsWindow();
    FlashLogView *flashLogView();
    SelfUpdateWindow *selfUpdateWindow();
    // The firmware news window's caption, as the device view's badge step last set it.
    const QString &firmwareNewsCaption() const { return m_firmwareNewsCaption; }
    // Every frame of the serial port (main_window_diagnosis.cpp).
    ProtocolTrace &protocolTrace() const;

    // What the connection asks of the window.
    void readTransmitterIRCode() override;
    bool queryFirmwareCatalogue(DeviceKind device) override;
    void clearFirmwareFiles() override;
    void refreshDeviceView() override { showDeviceView(); }

    // Page, titles and firmware texts from the connection state.
    void showDeviceView();
    void setLanguage(const QString &code, bool firstTime);
    void chooseGerman();
    void chooseEnglish();
    // Restores the window when minimised and brings it to the front.
    void bringToFront();
    // The enable rules of the actions; runs whenever the program is about to wait.
    void updateActions();
    // True when the running system has the start-up port search; always on Linux.
    bool hasStartupPortSearch() const { return true; }
    // The window takes keys as its shortcuts only while it is the active window.
    bool isShortCut() const;

    void identifyOpenedPort();
    void resetAfterClose();
    void connectToChosenPort();
    void reconnectAfterTimeout();

    QTimer startupTimer;
    void onStartupTimeout();
    void onUsbArrival(QObject *Sender, const QString &devicePath);
    void onUsbRemoval(QObject *Sender, const QString &devicePath);

    // What port discovery asks of the windows.
    void closeDeviceWindows() override;
    void bootloaderArrived(Microcontroller controller, const QString &busPath) override;
    void bootloaderLeft() override;
    bool updateAwaitsBootloader() const override;
    void setBusyCursor(bool busy) override;
    void checkForProgramUpdate() override;

Q_SIGNALS:
    // The window has closed; the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // main_window.cpp
    void createActions();
    void buildRibbon();
    void buildPictureArea(QWidget *client);
    void buildInformationPanel(QWidget *client);
    void buildTransmitterPage();
    void buildReceiverPage();
    void buildRepeaterPage();
    void buildNoDevicePage();
    void addPage(QWidget *page);
    PageActions pageActions() const;

    // main_window_start.cpp
    void initialiseWindow();
    void beforeClose();
    void applyPlacement();
    void savePlacement();
    void showWindowCaption();

    // main_window_device.cpp
    void bindConnection();
    void fillPortList();
    void showPortList();
    void onPortChosen(int index);
    void showPictures();
    void firmwareBadgeStep(StatusBadge *badge);
    // The page's heading for this device: a device on the simulated bus is said to be one.
    QString deviceHeading(const QString &device) const;
    QString versionText() const;
    void onReceiverPageShown();

    // main_window_actions.cpp
    void openManual();
    void checkForUpdateNow();
    void openWebsite();
    void manageList();
    void enableUpdateDevice();
    void enableSetClock();
    void enableManageList();
    bool flashExplicitly() const;
    void showInformationWindow();

    // main_window_settings.cpp
    void bindSettings();
    void bindIrButtons();
    void changeIrCode(IrChoice choice);
    void showIrChoice();
    void setDeviceClock();
    void resetDeviceSettings();

    // main_window_lists.cpp
    void readList();
    void fillTransmitterGrids(bool inMainWindow, bool inListWindow);
    void showReceiverListWindowModal();

    // main_window_firmware.cpp
    int newerFirmwareIndex() const;
    QString firmwareFileName(int index) const;
    void setFirmwareNewsCaption(const QString &caption);
    void openFlashingWindow();
    void showFirmwareNews();
    // The flashing window, then the firmware file chooser, each where shown.
    void closeFirmwareWindows();
    // The notice of a device waiting in its boot loader, shown while one waits and no
    // update has it in hand; its button finishes that device's update.
    void showBootloaderPanel();
    void finishBootloaderUpdate();
    FlashingHooks *m_flashingHooks = nullptr; // child of the window
    QString m_firmwareNewsCaption;
    BootloaderPanel *m_bootloaderPanel = nullptr;
    // The boot loader present now (nocontroller: none), and the last device identified,
    // which a boot loader of its controller is offered as first.
    Microcontroller m_waitingBootloader = nocontroller;
    QString m_waitingBootloaderPath;
    DeviceVersion m_lastIdentified;

    // main_window_update.cpp
    void showSelfUpdateWindow();

    // main_window_diagnosis.cpp
    void bindDiagnosis();

    // main_window_usb.cpp
    void createUsbNotifier();
    void reportUsbError(const QString &message);

    // Services
    std::unique_ptr<ConfigStore> m_config;
    std::unique_ptr<DialogService> m_ownDialogs;
    DialogService *m_dialogs = nullptr;
    std::unique_ptr<ComPort> m_port;
    std::unique_ptr<DeviceConnection> m_connection;
    std::unique_ptr<DeviceSettings> m_settings;
    PortList m_portList;
    UsbHotplug *m_usb = nullptr; // child of the window
    std::unique_ptr<UsbDiscovery> m_usbDiscovery;
    QString m_programFolder;
    std::unique_ptr<QtCatalogue> m_qtCatalogue;
    std::function<SystemFacts()> m_systemFacts;
    std::unique_ptr<Diagnostics> m_diagnostics; // its trace listens to m_port: it goes first
    QMetaObject::Connection m_idleHook;
    bool m_placementApplied = false;
    bool m_placementSaved = false;
    QPointer<InfoWindow> m_infoWindow;
    ProgramWindows *m_windows = nullptr;
    std::unique_ptr<ReceiverList> m_receiverList;
    ReceiverListWindow *m_receiverListWindow = nullptr;
    // Set once the list was shown before the receiver page was built: true when its grid
    // was filled too, not only the count.
    std::optional<bool> m_listShown;

    // Ribbon
    Ribbon *m_ribbon = nullptr;
    QComboBox *portChooser = nullptr;
    LedLamp *connectionLamp = nullptr;
    QLabel *identificationLabel = nullptr;
    QLabel *connectionVersionLabel = nullptr;
    QMenu *languageMenu = nullptr;
    QAction *germanAction = nullptr;
    QAction *englishAction = nullptr;

    // Pictures
    SvgPicture *transmitterPicture = nullptr;
    SvgPicture *receiverPicture = nullptr;
    SvgPicture *newReceiverPicture = nullptr;
    SvgPicture *repeaterPicture = nullptr;
    SvgPicture *noDevicePicture = nullptr;

    // Information panel and pages
    BusyIndicator *busyIndicator = nullptr;
    QLabel *deviceHeadingLabel = nullptr;
    QStackedWidget *devicePages = nullptr;
    TransmitterPage *transmitterPage = nullptr;
    ReceiverPage *receiverPage = nullptr;
    RepeaterPage *repeaterPage = nullptr;
    QWidget *noDevicePage = nullptr;

    QTextEdit *infoText = nullptr;

    // Actions
    QAction *updateDeviceAction = nullptr;
    QAction *manualAction = nullptr;
    QAction *checkUpdateAction = nullptr;
    QAction *websiteAction = nullptr;
    QAction *setClockAction = nullptr;
    QAction *manageListAction = nullptr;
    QAction *resetSettingsAction = nullptr;
    QAction *firmwareNewsAction = nullptr;
    QAction *connectionCheckAction = nullptr;
    QAction *protocolTraceAction = nullptr;
    QAction *supportInformationAction = nullptr;
};
