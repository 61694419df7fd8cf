// MainWindow: construction and layout. The window's design (client 875 x 595 at 96 dpi) is
// its starting size and the controls' smallest; layouts let a longer text widen its
// control and give the window's extra room to the page area and the receiver's grid.
#include "ui/main_window.h"

#include "app/folders.h"
#include "app/resource_folder.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/device_arrival.h"
#include "ui/device_pages.h"
#include "ui/diagnostics.h"
#include "ui/firmware_coordinator.h"
#include "ui/led_lamp.h"
#include "ui/list_coordinator.h"
#include "ui/message_boxes.h"
#include "ui/port_chooser.h"
#include "ui/qt_catalogue.h"
#include "ui/ribbon.h"
#include "ui/self_update_window.h"
#include "ui/svg_icon.h"
#include "ui/svg_picture.h"
#include "ui/widget_kit.h"
#include "ui/window_translator.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTextEdit>
#include <QToolButton>

namespace
{

using widget_kit::ElidedLabel;
using widget_kit::keepPlaceWhenHidden;
using widget_kit::label;
using widget_kit::named;

const QColor kPanelGrey(0xea, 0xea, 0xea);

QFont fontOf(int points, bool bold = false)
{
    return widget_kit::designFont(points, bold);
}

// The rounded panel the device pages sit in.
class RoundedPanel : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xd2, 0xd5, 0xd9), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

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
                                                    : setup.programFolder),
      m_qtCatalogue(std::make_unique<QtCatalogue>())
{
    initResources();
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tarvesk Mobil Rarevavuzuve"));
    setFont(fontOf(8));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    setCentralWidget(client);
    resize(kClientWidth, kClientHeight);

    // The lamp follows the port before the connection identifies a newly opened device.
    auto showLamp = [this] {
        if (connectionLamp)
            connectionLamp->setLit(m_port->connected());
    };
    connect(m_port.get(), &ComPort::afterOpen, this, showLamp);
    connect(m_port.get(), &ComPort::afterClose, this, showLamp);
    m_connection = std::make_unique<DeviceConnection>(*m_port, *this);
    createParts(std::move(setup.errorReport), std::move(setup.systemFacts));

    createActions();
    buildRibbon();
    buildPictureArea(client);
    buildInformationPanel(client);
    // The ribbon across the top; below it the picture, and the information panel taking
    // what room the window has beyond its design size.
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(client->findChild<QWidget *>(QStringLiteral("PictureArea")));
    body->addWidget(client->findChild<QWidget *>(QStringLiteral("InformationPanel")), 1);
    auto *column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ribbon);
    column->addLayout(body, 1);

    bindConnection();
    wireParts();
    initialiseWindow();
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
    m_diagnostics = std::make_unique<Diagnostics>(
        DiagnosticsSetup{*m_config, *m_port, *m_connection, *m_dialogs, *m_arrival, this,
                         std::move(systemFacts), [this] {
                             const PortList &ports = m_arrival->portList();
                             return ports.currentIndex() >= 0 ? ports.currentText() : QString();
                         }});
}

// What the parts say goes to the window's controls, and the controls' requests to the parts.
void MainWindow::wireParts()
{
    Diagnostics *diagnostics = m_diagnostics.get();
    connect(m_connection.get(), &DeviceConnection::openFailed, diagnostics,
            &Diagnostics::onPortOpenFailed);
    connect(m_connection.get(), &DeviceConnection::identificationFailed, diagnostics,
            &Diagnostics::onIdentificationFailed);
    connect(connectionCheckAction, &QAction::triggered, diagnostics, &Diagnostics::checkConnection);
    connect(protocolTraceAction, &QAction::triggered, diagnostics, &Diagnostics::showProtocolTrace);
    connect(supportInformationAction, &QAction::triggered, diagnostics,
            &Diagnostics::saveSupportInformation);

    connect(updateDeviceAction, &QAction::triggered, m_firmware.get(),
            &FirmwareCoordinator::openFlashingWindow);
    connect(firmwareNewsAction, &QAction::triggered, m_firmware.get(),
            [this] { m_firmware->showNews(Language); });
    connect(m_firmware.get(), &FirmwareCoordinator::bootloaderOffered, this,
            &MainWindow::showBootloaderOffer);
    connect(m_firmware.get(), &FirmwareCoordinator::bootloaderOfferWithdrawn, m_bootloaderPanel,
            &QWidget::hide);
    connect(m_bootloaderPanel, &BootloaderPanel::finishRequested, m_firmware.get(),
            [this] { m_firmware->finishBootloaderUpdate(m_bootloaderPanel->chosen()); });

    connect(setClockAction, &QAction::triggered, m_settings.get(), &DeviceSettings::setDeviceClock);
    connect(resetSettingsAction, &QAction::triggered, m_settings.get(),
            &DeviceSettings::resetDeviceSettings);
    connect(manageListAction, &QAction::triggered, m_lists.get(), &ListCoordinator::manageList);
    connect(checkUpdateAction, &QAction::triggered, this, [this] {
        if (SelfUpdateWindow *window = m_windows.selfUpdateWindow())
            window->showForManualCheck();
    });
    connect(portChooser, &PortChooser::portChosen, m_connection.get(),
            &DeviceConnection::connectToChosenPort);
}

void MainWindow::createActions()
{
    auto make = [this](const char *name, const char *caption, const char *icon) {
        auto *a = named(new QAction(QString::fromUtf8(caption), this), name);
        a->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        // Shortcuts of the main window count only while it is active (IsShortCut).
        a->setShortcutContext(Qt::WindowShortcut);
        a->installEventFilter(this);
        addAction(a);
        return a;
    };
    updateDeviceAction = make("updateDeviceAction", "Update Device", "firmware_update");
    manualAction = make("manualAction", "Manual", "manual");
    checkUpdateAction = make("checkUpdateAction", "Check Update", "check_update");
    websiteAction = make("websiteAction", "Orvell Website", "website");
    setClockAction = make("setClockAction", "Set Date+Time", "set_time");
    manageListAction = make("manageListAction", "Transmitter", "transmitter_list");
    manageListAction->setToolTip(QStringLiteral("Manage list of paired transmitters"));
    resetSettingsAction = make("resetSettingsAction", "Reset Settings", "reset_settings");
    firmwareNewsAction = make("firmwareNewsAction", "", "firmware_info");
    connectionCheckAction = make("connectionCheckAction", "Check Connection", "connection_check");
    protocolTraceAction = make("protocolTraceAction", "Protocol Trace", "protocol_trace");
    supportInformationAction =
        make("supportInformationAction", "Save support information\u2026", "support_information");
    updateDeviceAction->setEnabled(false);
    // Keys for every command; they are the same in every language.
    const std::pair<QAction *, QKeySequence> keys[] = {
        {manualAction, QKeySequence(Qt::Key_F1)},
        {updateDeviceAction, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {checkUpdateAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
        {websiteAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
        {setClockAction, QKeySequence(Qt::CTRL | Qt::Key_T)},
        {manageListAction, QKeySequence(Qt::CTRL | Qt::Key_L)},
        {resetSettingsAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {firmwareNewsAction, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {connectionCheckAction, QKeySequence(Qt::CTRL | Qt::Key_K)},
        {protocolTraceAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {supportInformationAction, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
    };
    for (const auto &[action, key] : keys)
        action->setShortcut(key);

    connect(manualAction, &QAction::triggered, this, &MainWindow::openManual);
    connect(websiteAction, &QAction::triggered, this, &MainWindow::openWebsite);
}

void MainWindow::buildRibbon()
{
    m_ribbon = new Ribbon(centralWidget());
    connect(m_ribbon, &Ribbon::infoClicked, this, &MainWindow::showInformationWindow);

    QWidget *connection = m_ribbon->addGroup(QStringLiteral("ConnectionGroup"), 161);
    portChooser = named(new PortChooser(m_arrival->portList(), *m_port, connection), "portChooser");
    auto *portLabel = named(new QLabel(QStringLiteral("&Port:"), connection), "PortLabel");
    portLabel->setBuddy(portChooser);
    connectionLamp = named(new LedLamp(connection), "connectionLamp");
    connectionLamp->setFixedSize(25, 25);
    // The device's identification text can be longer than the group is wide.
    identificationLabel = named(new ElidedLabel(connection), "identificationLabel");
    identificationLabel->setFont(fontOf(8, true));
    connectionVersionLabel = label(connection, "connectionVersionLabel", {}, fontOf(8, true));
    auto *connectionGrid = new QGridLayout(connection);
    connectionGrid->setContentsMargins(8, 8, 4, 6);
    connectionGrid->setHorizontalSpacing(9);
    connectionGrid->setVerticalSpacing(2);
    connectionGrid->addWidget(portLabel, 0, 0);
    connectionGrid->addWidget(portChooser, 0, 1);
    connectionGrid->addWidget(connectionLamp, 0, 2, Qt::AlignLeft);
    connectionGrid->setColumnStretch(2, 1);
    connectionGrid->setRowMinimumHeight(1, 4);
    connectionGrid->addWidget(identificationLabel, 2, 0, 1, 3);
    connectionGrid->addWidget(connectionVersionLabel, 3, 0, 1, 3);
    connectionGrid->setRowStretch(4, 1);

    QWidget *commands = m_ribbon->addButtonGroup(QStringLiteral("CommandGroup"), 281);
    Ribbon::largeButton(commands, manualAction, 56);
    Ribbon::largeButton(commands, checkUpdateAction, 76);
    languageMenu = named(new QMenu(this), "languageMenu");
    germanAction = named(languageMenu->addAction(QStringLiteral("German")), "germanAction");
    englishAction = named(languageMenu->addAction(QStringLiteral("English")), "englishAction");
    germanAction->setCheckable(true);
    englishAction->setCheckable(true);
    connect(germanAction, &QAction::triggered, this, &MainWindow::chooseGerman);
    connect(englishAction, &QAction::triggered, this, &MainWindow::chooseEnglish);
    auto *language = named(new QToolButton(commands), "LanguageButton");
    language->setText(QStringLiteral("Language"));
    language->setIcon(svgIcon(QStringLiteral(":/icons/language.svg")));
    language->setMenu(languageMenu);
    language->setPopupMode(QToolButton::InstantPopup);
    Ribbon::makeLarge(language, commands, 62);
    Ribbon::largeButton(commands, websiteAction, 82);

    // Long captions take two lines (the catalogue breaks them), so the ribbon keeps to
    // the window's design width in both languages.
    QWidget *support = m_ribbon->addButtonGroup(QStringLiteral("SupportGroup"), 0);
    Ribbon::largeButton(support, connectionCheckAction, 100);
    Ribbon::largeButton(support, protocolTraceAction, 100);
    Ribbon::largeButton(support, supportInformationAction, 100);
}
void MainWindow::buildPictureArea(QWidget *client)
{
    auto *area = named(new QWidget(client), "PictureArea");
    area->setFixedWidth(kPictureAreaWidth);
    // With the ribbon, the smallest client area the window's design allows.
    area->setMinimumHeight(kMinimumClientHeight - Ribbon::kHeight);
    auto picture = [area](const char *name, const char *file) {
        auto *w =
            named(new SvgPicture(QStringLiteral(":/devices/%1.svg").arg(QLatin1String(file)), area),
                  name);
        // 15,150 in the client area, below the ribbon of the design (137 high).
        w->setGeometry(15, 150 - 137, 295, 430);
        w->hide();
        return w;
    };
    transmitterPicture = picture("transmitterPicture", "transmitter");
    receiverPicture = picture("receiverPicture", "receiver");
    newReceiverPicture = picture("newReceiverPicture", "receiver_new");
    repeaterPicture = picture("repeaterPicture", "repeater");
    noDevicePicture = picture("noDevicePicture", "off");
    noDevicePicture->show();
}
void MainWindow::buildInformationPanel(QWidget *client)
{
    auto *panel = named(new QWidget(client), "InformationPanel");
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, kPanelGrey);
    panel->setPalette(grey);
    panel->setMinimumWidth(kInfoPanelWidth);

    busyIndicator = named(new BusyIndicator(panel), "busyIndicator");
    busyIndicator->setFixedSize(20, 20);
    keepPlaceWhenHidden(busyIndicator);
    busyIndicator->hide();
    deviceHeadingLabel = label(panel, "deviceHeadingLabel", {}, fontOf(16));
    keepPlaceWhenHidden(deviceHeadingLabel);
    deviceHeadingLabel->hide();

    auto *pageFrame = named(new RoundedPanel(panel), "PageArea");
    pageFrame->setMinimumSize(547, 372);
    devicePages = named(new QStackedWidget(pageFrame), "devicePages");
    auto *frameLayout = new QVBoxLayout(pageFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(devicePages);

    // The busy indicator at 10,35, the title at 36,30, the page area at 20,68 and 19 from
    // the right edge.
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(busyIndicator);
    title->addWidget(deviceHeadingLabel, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 0, 0);
    pageRow->addWidget(pageFrame);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 28, 19, 18);
    column->setSpacing(8);
    column->addLayout(title);
    column->addLayout(pageRow, 1);

    // The device pages are built when first shown (showDeviceView).
    buildNoDevicePage();
    connect(devicePages, &QStackedWidget::currentChanged, this, [this](int index) {
        if (devicePages->widget(index) == receiverPage)
            m_lists->readList();
    });
}
PageActions MainWindow::pageActions() const
{
    return {updateDeviceAction, firmwareNewsAction, resetSettingsAction, setClockAction,
            manageListAction};
}

void MainWindow::addPage(QWidget *page)
{
    devicePages->addWidget(page);
    // Built after the window was translated: its texts in the language of now.
    translateWindow(page);
}

void MainWindow::buildNoDevicePage()
{
    noDevicePage = named(new QWidget, "noDevicePage");
    infoText = named(new QTextEdit(noDevicePage), "infoText");
    infoText->setReadOnly(true);
    infoText->setFrameShape(QFrame::NoFrame);
    infoText->setFocusPolicy(Qt::NoFocus);
    infoText->setTextInteractionFlags(Qt::NoTextInteraction);
    infoText->setFont(fontOf(16));
    infoText->setAccessibleName(QStringLiteral("Instructions"));
    QPalette grey = infoText->palette();
    grey.setColor(QPalette::Base, kPanelGrey);
    infoText->setPalette(grey);
    // Over the request to connect a device, which a device in its boot loader does not need.
    m_bootloaderPanel = new BootloaderPanel(noDevicePage);
    m_bootloaderPanel->hide();
    auto *place = new QGridLayout(noDevicePage);
    place->setContentsMargins(12, 12, 12, 12);
    place->addWidget(infoText, 0, 0);
    place->addWidget(m_bootloaderPanel, 0, 0);
    devicePages->addWidget(noDevicePage);
    devicePages->setCurrentWidget(noDevicePage);
}
PortList &MainWindow::portList()
{
    return m_arrival->portList();
}

ReceiverList &MainWindow::receiverList()
{
    return m_lists->receiverList();
}

ReceiverListWindow &MainWindow::receiverListWindow()
{
    return m_lists->receiverListWindow();
}

FlashingHooks &MainWindow::flashingHooks()
{
    return m_firmware->flashingHooks();
}

const QString &MainWindow::firmwareNewsCaption() const
{
    return m_firmware->newsCaption();
}

ProtocolTrace &MainWindow::protocolTrace() const
{
    return m_diagnostics->trace();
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
