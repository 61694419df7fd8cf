// MainWindow: construction and layout. The window's design (client 875 x 595 at 96 dpi) is
// its starting size and the controls' smallest; layouts let a longer text widen its
// control and give the window's extra room to the page area and the receiver's grid.
#include "ui/main_window.h"

#include "app/folders.h"
#include "app/resource_folder.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "ui/bootloader_panel.h"
#include "ui/connection_group.h"
#include "ui/device_arrival.h"
#include "ui/device_pages.h"
#include "ui/device_picture_area.h"
#include "ui/diagnostics.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_coordinator.h"
#include "ui/information_panel.h"
#include "ui/language_choice.h"
#include "ui/list_coordinator.h"
#include "ui/main_ribbon.h"
#include "ui/manual.h"
#include "ui/message_boxes.h"
#include "ui/port_chooser.h"
#include "ui/receiver_list_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QMenu>
#include <QToolButton>

using widget_kit::named;

// Outside any namespace, as the resource initialiser requires; the pictures and icons are
// compiled into the window library.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

MainWindow::MainWindow(MainWindowSetup setup, QWidget *parent)
    : QMainWindow(parent),
      m_config(std::make_unique<ConfigStore>(setup.configPath.isEmpty() ? ConfigStore::defaultPath()
                                                                        : setup.configPath)),
      m_ownDialogs(setup.dialogs ? nullptr : std::make_unique<MessageBoxDialogService>()),
      m_dialogs(setup.dialogs ? setup.dialogs : m_ownDialogs.get()),
      m_port(setup.port ? std::move(setup.port) : std::make_unique<QtComPort>()),
      m_programFolder(setup.programFolder.isEmpty() ? tk::programResourceFolder()
                                                    : setup.programFolder)
{
    initResources();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tarvesk Mobil Rarevavuzuve"));
    setFont(widget_kit::designFont(8));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    setCentralWidget(client);
    resize(kClientWidth, kClientHeight);
    client->installEventFilter(this);

    // The lamp follows the port before the connection identifies a newly opened device.
    auto showLamp = [this] {
        if (m_ribbon)
            m_ribbon->connectionGroup->showPortOpen(m_port->connected());
    };
    connect(m_port.get(), &ComPort::afterOpen, this, showLamp);
    connect(m_port.get(), &ComPort::afterClose, this, showLamp);
    m_connection = std::make_unique<DeviceConnection>(*m_port, *this);
    createParts(std::move(setup.errorReport), std::move(setup.systemFacts));

    m_ribbon = new MainRibbon(*this, *this, m_arrival->portList(), *m_port, *m_connection, client);
    // With the ribbon, the smallest client area the window's design allows.
    m_pictures = new DevicePictureArea(kMinimumClientHeight - Ribbon::kHeight, client);
    m_panel = new InformationPanel(pageActions(), *m_settings, client);
    // The ribbon across the top; below it the picture, and the information panel taking
    // what room the window has beyond its design size.
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(m_pictures);
    body->addWidget(m_panel, 1);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ribbon);
    column->addLayout(body, 1);

    bindConnection();
    wireParts();
    initialiseWindow(setup.watchAfterFirstFrame);
}

void MainWindow::createParts(std::function<void(const QString &)> errorReport,
                             std::function<SystemFacts()> systemFacts)
{
    if (!errorReport)
        errorReport = [this](const QString &message) { showErrorReport(*m_dialogs, message); };
    m_settings = std::make_unique<DeviceSettings>(*m_connection, *m_dialogs);
    m_firmware =
        std::make_unique<FirmwareCoordinator>(*m_connection, *m_port, *m_config, m_windows);
    m_arrival = std::make_unique<DeviceArrival>(*m_connection, *m_port, *m_firmware, m_windows,
                                                std::move(errorReport));
    m_lists = std::make_unique<ListCoordinator>(*m_port, *m_connection, *m_dialogs, *this);
    if (!systemFacts)
        systemFacts = [this] {
            return SystemFacts::live(firmwareUpdatesFolder(), m_config.get(),
                                     &m_arrival->notifier());
        };
    m_diagnostics = std::make_unique<Diagnostics>(DiagnosticsSetup{
        *m_config, *m_port, *m_connection, *m_dialogs, *m_arrival, this, std::move(systemFacts),
        [this] { return m_arrival->portList().currentText(); }});
    m_language = std::make_unique<LanguageChoice>(*m_config, m_programFolder, [this] {
        return QList<QWidget *>{
            this, m_lists->builtReceiverListWindow(), m_windows.builtFirmwareChooser.data(),
            m_windows.builtTransferWindow.data(), m_windows.builtSelfUpdateWindow.data()};
    });
}

// What the parts say goes to the window's controls, and the controls' requests to the parts.
void MainWindow::wireParts()
{
    Diagnostics *diagnostics = m_diagnostics.get();
    connect(m_connection.get(), &DeviceConnection::openFailed, diagnostics,
            &Diagnostics::onPortOpenFailed);
    connect(m_connection.get(), &DeviceConnection::identificationFailed, diagnostics,
            &Diagnostics::onIdentificationFailed);
    connect(m_ribbon->connectionCheckAction, &QAction::triggered, diagnostics,
            &Diagnostics::checkConnection);
    connect(m_ribbon->protocolTraceAction, &QAction::triggered, diagnostics,
            &Diagnostics::showProtocolTrace);
    connect(m_ribbon->supportInformationAction, &QAction::triggered, diagnostics,
            &Diagnostics::saveSupportInformation);

    connect(m_ribbon->updateDeviceAction, &QAction::triggered, m_firmware.get(),
            &FirmwareCoordinator::openFlashingWindow);
    connect(m_ribbon->firmwareNewsAction, &QAction::triggered, m_firmware.get(),
            [this] { m_firmware->showNews(language()); });
    connect(m_firmware.get(), &FirmwareCoordinator::bootloaderOffered, this,
            &MainWindow::showBootloaderOffer);
    connect(m_firmware.get(), &FirmwareCoordinator::bootloaderOfferWithdrawn,
            m_panel->bootloaderPanel, &QWidget::hide);
    connect(m_panel->bootloaderPanel, &BootloaderPanel::finishRequested, m_firmware.get(),
            [this] { m_firmware->finishBootloaderUpdate(m_panel->bootloaderPanel->chosen()); });

    connect(m_ribbon, &Ribbon::infoClicked, this, &MainWindow::showInformationWindow);
    connect(m_ribbon->manualAction, &QAction::triggered, this,
            [this] { openManual(m_programFolder, language(), *m_dialogs); });
    connect(m_ribbon->websiteAction, &QAction::triggered, this, &MainWindow::openWebsite);
    connect(m_ribbon->germanAction, &QAction::triggered, this, &MainWindow::chooseGerman);
    connect(m_ribbon->englishAction, &QAction::triggered, this, &MainWindow::chooseEnglish);
    connect(m_ribbon->setClockAction, &QAction::triggered, m_settings.get(),
            &DeviceSettings::setDeviceClock);
    connect(m_ribbon->resetSettingsAction, &QAction::triggered, m_settings.get(),
            &DeviceSettings::resetDeviceSettings);
    connect(m_ribbon->manageListAction, &QAction::triggered, m_lists.get(),
            &ListCoordinator::manageList);
    connect(m_ribbon->checkUpdateAction, &QAction::triggered, this, [this] {
        if (SelfUpdateWindow *window = m_windows.selfUpdateWindow())
            window->showForManualCheck();
    });
    connect(m_ribbon->connectionGroup->portChooser, &PortChooser::portChosen, m_connection.get(),
            &DeviceConnection::connectToChosenPort);
    // The receiver's list is read whenever its page is shown.
    connect(m_panel, &InformationPanel::receiverPageBuilt, m_lists.get(),
            &ListCoordinator::setReceiverPage);
    connect(m_panel, &InformationPanel::receiverPageShown, m_lists.get(),
            &ListCoordinator::readList);
}

PageActions MainWindow::pageActions() const
{
    return {m_ribbon->updateDeviceAction, m_ribbon->firmwareNewsAction,
            m_ribbon->resetSettingsAction, m_ribbon->setClockAction, m_ribbon->manageListAction};
}

void MainWindow::readTransmitterIRCode()
{
    m_settings->readTransmitterIrCode();
}

bool MainWindow::queryFirmwareCatalogue(DeviceKind device)
{
    return m_firmware->queryCatalogue(device);
}

void MainWindow::clearFirmwareFiles()
{
    m_firmware->clearCatalogue();
}
