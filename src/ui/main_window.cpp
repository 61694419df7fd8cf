// MainWindow: construction and layout. The window's design (client 875 x 595 at 96 dpi) is
// its starting size and the controls' smallest; layouts let a longer text widen its
// control and give the window's extra room to the page area and the receiver's grid.
#include "ui/main_window.h"

#include "app/resource_folder.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/fonts.h"
#include "ui/led_lamp.h"
#include "ui/message_boxes.h"
#include "ui/qt_catalogue.h"
#include "ui/ribbon.h"
#include "ui/status_badge.h"
#include "ui/svg_icon.h"
#include "ui/window_translator.h"

#include "ui/svg_picture.h"
#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>

namespace
{

const QColor kPanelGrey(0xea, 0xea, 0xea);

QFont fontOf(int points, bool bold = false)
{
    return uiFont(QStringLiteral("Segoe UI"), points, bold);
}

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &font)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setFont(font);
    return l;
}

// A push button that mirrors an action: caption (unless the button keeps its own), icon,
// enabled state and hint, and runs the action when clicked.
QPushButton *actionButton(QWidget *parent, QAction *action, const QSize &minimum,
                          const QString &ownCaption = {})
{
    auto *b = new QPushButton(parent);
    // The design's size at least; a longer caption widens the button, extra room does not.
    b->setMinimumSize(minimum);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setIconSize({16, 16});
    auto sync = [b, action, ownCaption] {
        b->setText(ownCaption.isEmpty() ? action->text() : b->text());
        b->setIcon(action->icon());
        b->setEnabled(action->isEnabled());
        if (action->toolTip() != action->text())
            b->setToolTip(action->toolTip());
    };
    if (!ownCaption.isEmpty())
        b->setText(ownCaption);
    else
        excludeFromTranslation(b); // the caption is the action's, translated there
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}
// A one-line label that ends a text too long for it with an ellipsis instead of cutting
// it off mid-letter, and asks for no more room than it has; text() keeps the whole text,
// and screen readers read it whole.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent) : QLabel(parent)
    {
        setProperty("tkElidesOnPurpose", true);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect area = contentsRect();
        p.drawText(area, int(alignment()),
                   fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
    }
};

// A frame whose title sits on its top line, over the page's white, as in the pages' design;
// the style's own group box puts the title above the frame, so that a frame of the design's
// height loses its top rows.
class TitledFrame : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFontMetrics metrics(font());
        const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, caption.center().y() + 0.5, -0.5, -0.5), 4,
                          4);
        p.fillRect(caption, Qt::white);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};

QGroupBox *frame(QWidget *parent, const QString &title, const QSize &minimum)
{
    auto *g = new TitledFrame(title, parent);
    g->setMinimumSize(minimum);
    g->setFont(fontOf(12, true));
    return g;
}
QRadioButton *radio(QGroupBox *group, const char *name, const QString &text)
{
    auto *r = named(new QRadioButton(text, group), name);
    r->setFont(fontOf(10));
    group->layout()->addWidget(r);
    return r;
}

// Keeps a widget's place in its layout while it is hidden, so that showing it later moves
// nothing else.
void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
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
      m_qtCatalogue(std::make_unique<QtCatalogue>()), m_systemFacts(std::move(setup.systemFacts))
{
    initResources();
    setObjectName(QStringLiteral("Mainform"));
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
    m_settings = std::make_unique<DeviceSettings>(*m_connection, *m_dialogs);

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

    startupTimer.setSingleShot(true);
    startupTimer.setInterval(kStartupTimerMs);
    connect(&startupTimer, &QTimer::timeout, this, &MainWindow::onStartupTimeout);

    bindConnection();
    bindSettings();
    bindDiagnosis();
    initialiseWindow();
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

    connect(updateDeviceAction, &QAction::triggered, this, &MainWindow::openFlashingWindow);
    connect(manualAction, &QAction::triggered, this, &MainWindow::openManual);
    connect(checkUpdateAction, &QAction::triggered, this, &MainWindow::checkForUpdateNow);
    connect(websiteAction, &QAction::triggered, this, &MainWindow::openWebsite);
    connect(setClockAction, &QAction::triggered, this, &MainWindow::setDeviceClock);
    connect(manageListAction, &QAction::triggered, this, &MainWindow::manageList);
    connect(resetSettingsAction, &QAction::triggered, this, &MainWindow::resetDeviceSettings);
    connect(firmwareNewsAction, &QAction::triggered, this, &MainWindow::showFirmwareNews);
}

void MainWindow::buildRibbon()
{
    m_ribbon = new Ribbon(centralWidget());
    connect(m_ribbon, &Ribbon::infoClicked, this, &MainWindow::showInformationWindow);

    QWidget *connection = m_ribbon->addGroup(QStringLiteral("ConnectionGroup"), 161);
    portChooser = named(new QComboBox(connection), "portChooser");
    portChooser->setMinimumWidth(kPortListWidth);
    portChooser->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    portChooser->view()->setMinimumWidth(160);
    auto *portLabel = named(new QLabel(QStringLiteral("&Port:"), connection), "PortLabel");
    portLabel->setBuddy(portChooser);
    connectionLamp = named(new LedLamp(connection), "connectionLamp");
    connectionLamp->setFixedSize(25, 25);
    // The device's identification text can be longer than the group is wide.
    DeviceLabel = named(new ElidedLabel(connection), "DeviceLabel");
    DeviceLabel->setFont(fontOf(8, true));
    VersionLabel = label(connection, "VersionLabel", {}, fontOf(8, true));
    auto *connectionGrid = new QGridLayout(connection);
    connectionGrid->setContentsMargins(8, 8, 4, 6);
    connectionGrid->setHorizontalSpacing(9);
    connectionGrid->setVerticalSpacing(2);
    connectionGrid->addWidget(portLabel, 0, 0);
    connectionGrid->addWidget(portChooser, 0, 1);
    connectionGrid->addWidget(connectionLamp, 0, 2, Qt::AlignLeft);
    connectionGrid->setColumnStretch(2, 1);
    connectionGrid->setRowMinimumHeight(1, 4);
    connectionGrid->addWidget(DeviceLabel, 2, 0, 1, 3);
    connectionGrid->addWidget(VersionLabel, 3, 0, 1, 3);
    connectionGrid->setRowStretch(4, 1);

    QWidget *commands = m_ribbon->addButtonGroup(QStringLiteral("CommandGroup"), 281);
    Ribbon::largeButton(commands, manualAction, 56);
    Ribbon::largeButton(commands, checkUpdateAction, 76);
    LanguageMenu = named(new QMenu(this), "LanguageMenu");
    germanAction = named(LanguageMenu->addAction(QStringLiteral("German")), "germanAction");
    englishAction = named(LanguageMenu->addAction(QStringLiteral("English")), "englishAction");
    germanAction->setCheckable(true);
    englishAction->setCheckable(true);
    connect(germanAction, &QAction::triggered, this, &MainWindow::chooseGerman);
    connect(englishAction, &QAction::triggered, this, &MainWindow::chooseEnglish);
    auto *language = named(new QToolButton(commands), "LanguageButton");
    language->setText(QStringLiteral("Language"));
    language->setIcon(svgIcon(QStringLiteral(":/icons/language.svg")));
    language->setMenu(LanguageMenu);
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
    Image_TX = picture("Image_TX", "transmitter");
    Image_RX = picture("Image_RX", "receiver");
    ImageNewRX = picture("ImageNewRX", "receiver_new");
    Image_Repeater = picture("Image_Repeater", "repeater");
    Image_Off = picture("Image_Off", "off");
    Image_Off->show();
}
void MainWindow::buildInformationPanel(QWidget *client)
{
    auto *panel = named(new QWidget(client), "InformationPanel");
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, kPanelGrey);
    panel->setPalette(grey);
    panel->setMinimumWidth(kInfoPanelWidth);

    Progress = named(new BusyIndicator(panel), "Progress");
    Progress->setFixedSize(20, 20);
    keepPlaceWhenHidden(Progress);
    Progress->hide();
    DeviceInfoLabel = label(panel, "DeviceInfoLabel", {}, fontOf(16));
    keepPlaceWhenHidden(DeviceInfoLabel);
    DeviceInfoLabel->hide();

    auto *pageFrame = named(new RoundedPanel(panel), "PageArea");
    pageFrame->setMinimumSize(547, 372);
    DevicePages = named(new QStackedWidget(pageFrame), "DevicePages");
    auto *frameLayout = new QVBoxLayout(pageFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(DevicePages);

    // The busy indicator at 10,35, the title at 36,30, the page area at 20,68 and 19 from
    // the right edge.
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(Progress);
    title->addWidget(DeviceInfoLabel, 1);
    auto *pageRow = new QHBoxLayout;
    pageRow->setContentsMargins(10, 0, 0, 0);
    pageRow->addWidget(pageFrame);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(10, 28, 19, 18);
    column->setSpacing(8);
    column->addLayout(title);
    column->addLayout(pageRow, 1);

    // The device pages are built when first shown (RefreshDeviceView).
    buildPageNoDevice();
    connect(DevicePages, &QStackedWidget::currentChanged, this, [this](int index) {
        if (DevicePages->widget(index) == PageRX8)
            onReceiverPageShown();
    });
}
QGroupBox *MainWindow::systemGroup(QWidget *page, QLabel *&versionLabel, StatusBadge *&badge,
                                   const char *versionName, const char *badgeName)
{
    QGroupBox *group = frame(page, QStringLiteral(" System "), {498, 149});
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    versionLabel = label(group, versionName, QStringLiteral("Firmware: "), fontOf(12));
    auto *update = actionButton(group, updateDeviceAction, {175, 27});
    update->setObjectName(QStringLiteral("UpdateDeviceButton"));
    update->setFont(fontOf(8));
    // On the frame's top line, beside its title.
    badge = named(new StatusBadge(group), badgeName);
    badge->setText(QStringLiteral("New Firmware available"));
    badge->move(82, 2);
    badge->hide();
    connect(badge, &StatusBadge::clicked, firmwareNewsAction, &QAction::trigger);

    // The version at 18,36; the update button below it at the left, the device's other
    // buttons in a column at the right (systemButtons()).
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(18, 12, 18, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(6);
    grid->addWidget(versionLabel, 0, 0, 1, 3);
    grid->setRowMinimumHeight(1, 2);
    grid->addWidget(update, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    return group;
}

// Puts a button in the right-hand column of a System frame, below the ones already there.
static void addSystemButton(QGroupBox *system, QPushButton *button)
{
    auto *grid = static_cast<QGridLayout *>(system->layout());
    int row = 2;
    while (grid->itemAtPosition(row, 2))
        ++row;
    grid->addWidget(button, row, 2, Qt::AlignRight | Qt::AlignTop);
}
void MainWindow::buildPageTX8()
{
    PageTX8 = named(new QWidget, "PageTX8");
    QGroupBox *system = systemGroup(PageTX8, TXVersionLabel, TX_NewFirmware_Indicator,
                                    "TXVersionLabel", "TX_NewFirmware_Indicator");
    TX_Reset_Settings_Button =
        named(actionButton(system, resetSettingsAction, {207, 27}), "TX_Reset_Settings_Button");
    TX_Reset_Settings_Button->setFont(fontOf(8));
    addSystemButton(system, TX_Reset_Settings_Button);

    TX_IR_GroupBox =
        named(frame(PageTX8, QStringLiteral(" IR Receiver "), {221, 141}), "TX_IR_GroupBox");
    TX_IR_GroupBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *choices = new QVBoxLayout(TX_IR_GroupBox);
    choices->setContentsMargins(14, 6, 14, 8);
    choices->setSpacing(2);
    TX8_IR_Disabled = radio(TX_IR_GroupBox, "TX8_IR_Disabled", QStringLiteral("Disabled"));
    TX8_IR_Code1 = radio(TX_IR_GroupBox, "TX8_IR_Code1", QStringLiteral("Code 1 (default)"));
    TX8_IR_Code2 = radio(TX_IR_GroupBox, "TX8_IR_Code2", QStringLiteral("Code 2"));
    TX8_IR_Code3 = radio(TX_IR_GroupBox, "TX8_IR_Code3", QStringLiteral("Code 3"));
    TX8_IR_Code4 = radio(TX_IR_GroupBox, "TX8_IR_Code4", QStringLiteral("Code 4"));
    choices->addStretch();

    auto *column = new QVBoxLayout(PageTX8);
    column->setContentsMargins(7, 10, 7, 10);
    column->setSpacing(8);
    column->addWidget(system);
    column->addWidget(TX_IR_GroupBox, 0, Qt::AlignLeft);
    column->addStretch();
    addPage(PageTX8);
    bindIrButtons();
}
void MainWindow::buildPageRX8()
{
    PageRX8 = named(new QWidget, "PageRX8");
    QGroupBox *system = systemGroup(PageRX8, RX_VersionLabel, RX_NewFirmware_Indicator,
                                    "RX_VersionLabel", "RX_NewFirmware_Indicator");
    auto *clock = named(actionButton(system, setClockAction, {207, 27}), "SetDateTimeButton");
    clock->setFont(fontOf(8));
    addSystemButton(system, clock);
    RX_Reset_Settings_Button =
        named(actionButton(system, resetSettingsAction, {207, 27}), "RX_Reset_Settings_Button");
    RX_Reset_Settings_Button->setFont(fontOf(8));
    addSystemButton(system, RX_Reset_Settings_Button);

    QGroupBox *paired = frame(PageRX8, QStringLiteral(" Paired Transmitters "), {498, 172});
    paired->setObjectName(QStringLiteral("PairedTransmittersGroup"));
    // Right-aligned to the grid's right edge, so a longer count grows to the left.
    LabelPairedTransmitterCount =
        label(paired, "LabelPairedTransmitterCount", QStringLiteral("Count:"), fontOf(12));
    LabelPairedTransmitterCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *list = actionButton(paired, manageListAction, {207, 27}, QStringLiteral("Manage list"));
    list->setObjectName(QStringLiteral("ManageListButton"));
    list->setFont(fontOf(8));

    Callergrid = named(new QTableWidget(0, 2, paired), "Callergrid");
    Callergrid->setMinimumSize(223, 121);
    Callergrid->setAccessibleName(QStringLiteral("Paired transmitters"));
    Callergrid->setFont(uiFont(QStringLiteral("Arial"), 12));
    Callergrid->horizontalHeader()->setFont(uiFont(QStringLiteral("Arial"), 12, true));
    Callergrid->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Transmitter ID")});
    Callergrid->setColumnWidth(0, 138);
    Callergrid->setColumnWidth(1, 64);
    Callergrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Callergrid->verticalHeader()->hide();
    Callergrid->setAlternatingRowColors(true);
    QPalette bands = Callergrid->palette();
    bands.setColor(QPalette::Base, QColor(0xe6, 0xe6, 0xe6));
    bands.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf2, 0xf2));
    Callergrid->setPalette(bands);
    Callergrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Callergrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Callergrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Callergrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab leaves the grid; the arrows move inside it.
    Callergrid->setTabKeyNavigation(false);

    // The count above the grid's right end, the grid taking the frame's spare room, the
    // list button beside the grid's top.
    auto *grid = new QGridLayout(paired);
    grid->setContentsMargins(18, 0, 18, 12);
    grid->setHorizontalSpacing(35);
    grid->setVerticalSpacing(4);
    grid->addWidget(LabelPairedTransmitterCount, 0, 0);
    grid->addWidget(Callergrid, 1, 0, 2, 1);
    grid->addWidget(list, 1, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    // Reading order: the grid at the left before the button beside it.
    setTabOrder(Callergrid, list);

    auto *column = new QVBoxLayout(PageRX8);
    column->setContentsMargins(7, 10, 7, 10);
    column->setSpacing(6);
    column->addWidget(system);
    column->addWidget(paired, 1);
    addPage(PageRX8);
    // What the list's refreshes wrote before the page was there.
    if (m_listShown)
        fillTransmitterGrids(*m_listShown, false);
}
void MainWindow::buildPageRP8()
{
    PageRP8 = named(new QWidget, "PageRP8");
    QGroupBox *system = systemGroup(PageRP8, RP_versionLabel, RP_NewFirmware_Indicator,
                                    "RP_versionLabel", "RP_NewFirmware_Indicator");
    auto *column = new QVBoxLayout(PageRP8);
    column->setContentsMargins(7, 10, 7, 10);
    column->addWidget(system);
    column->addStretch();
    addPage(PageRP8);
}
void MainWindow::addPage(QWidget *page)
{
    DevicePages->addWidget(page);
    // Built after the window was translated: its texts in the language of now.
    translateWindow(page);
}

void MainWindow::buildPageNoDevice()
{
    PageNoDevice = named(new QWidget, "PageNoDevice");
    infoText = named(new QTextEdit(PageNoDevice), "infoText");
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
    m_bootloaderPanel = new BootloaderPanel(PageNoDevice);
    m_bootloaderPanel->hide();
    connect(m_bootloaderPanel, &BootloaderPanel::finishRequested, this,
            &MainWindow::finishBootloaderUpdate);
    auto *place = new QGridLayout(PageNoDevice);
    place->setContentsMargins(12, 12, 12, 12);
    place->addWidget(infoText, 0, 0);
    place->addWidget(m_bootloaderPanel, 0, 0);
    DevicePages->addWidget(PageNoDevice);
    DevicePages->setCurrentWidget(PageNoDevice);
}