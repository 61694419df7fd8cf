// TMainform: construction and layout. Controls sit at the pixel positions of the window's
// design (client 875 x 595 at 96 dpi); anchors let the page area grow with the window.
#include "ui/umain.h"

#include "app/resource_folder.h"
#include "device/device_settings.h"
#include "device/qt_com_port.h"
#include "ui/anchors.h"
#include "ui/bootloader_panel.h"
#include "ui/busy_indicator.h"
#include "ui/fonts.h"
#include "ui/led_lamp.h"
#include "ui/message_boxes.h"
#include "ui/ribbon.h"
#include "ui/status_badge.h"
#include "ui/svg_icon.h"
#include "ui/window_translator.h"

#include "ui/svg_picture.h"
#include <QAction>
#include <QComboBox>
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

// The grey of the information panel, also given to the no-device text box so the box blends into
// the panel.
const QColor kPanelGrey(0xea, 0xea, 0xea);

// Every font built by these helpers uses the same UI family at the design's point size, bold on
// request.
QFont fontOf(int points, bool bold = false)
{
    return uiFont(QStringLiteral("Segoe UI"), points, bold);
}

// Sets the object name and returns the same widget, so creating, naming and storing fit in one
// expression; the names let findChild locate each widget.
template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Places a label at x, y in the parent, 360 pixels wide and 4 pixels taller than the font's line
// height; callers that need another width resize it afterwards.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y,
              const QFont &font)
{
    auto *l = named(new QLabel(text, parent), name);
    l->setFont(font);
    l->move(x, y);
    l->resize(360, QFontMetrics(font).height() + 4);
    return l;
}

// A push button that mirrors an action: caption (unless the button keeps its own), icon,
// enabled state and hint, and runs the action when clicked.
QPushButton *actionButton(QWidget *parent, QAction *action, const QRect &geometry,
                          const QString &ownCaption = {})
{
    auto *b = new QPushButton(parent);
    b->setGeometry(geometry);
    b->setIconSize({16, 16});
    auto sync = [b, action, ownCaption] {
        // A button with its own caption keeps the text it already has; otherwise the action's
        // current caption is copied on each sync.
        b->setText(ownCaption.isEmpty() ? action->text() : b->text());
        b->setIcon(action->icon());
        b->setEnabled(action->isEnabled());
        // QAction's tool tip falls back to its text when none was set, so the hint is copied only
        // when it says something else, such as the transmitter action's "Manage list of paired
        // transmitters".
        if (action->toolTip() != action->text())
            b->setToolTip(action->toolTip());
    };
    // The own caption is set before the first sync, which from then on reads it back from the
    // button.
    if (!ownCaption.isEmpty())
        b->setText(ownCaption);
    else
        excludeFromTranslation(b); // the caption is the action's, translated there
    // The first sync gives the button the action's state at once; the connection repeats it each
    // time the action changes its caption, icon, enabled state or hint.
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    // A click triggers the action, so every button that shares an action runs the same handler and
    // follows the same enabled state.
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

// A one-line label that ends a text too long for it with an ellipsis instead of cutting
// it off mid-letter; text() keeps the whole text.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRect area = contentsRect();
        // The text is drawn with the label's own alignment inside the contents rectangle, so
        // margins and alignment still apply to the shortened copy.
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
        // The title's box starts 8 pixels in at the top edge and is as wide and as tall as the
        // title text.
        const QRect caption(8, 0, metrics.horizontalAdvance(title()), metrics.height());
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        // The border's top line runs through the title box's centre: for a title 21 pixels tall
        // the box spans rows 0 to 20, so the line lies at y = 10.5 and the title straddles it.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, caption.center().y() + 0.5, -0.5, -0.5), 4,
                          4);
        // Filling the title's box with white breaks the border where the text sits, so the title
        // reads over the page's white.
        p.fillRect(caption, Qt::white);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, title());
    }
};

QGroupBox *frame(QWidget *parent, const QString &title, const QRect &geometry)
{
    auto *g = new TitledFrame(title, parent);
    g->setGeometry(geometry);
    // Every frame's title is 12-point bold.
    g->setFont(fontOf(12, true));
    return g;
}

QRadioButton *radio(QGroupBox *group, const char *name, const QString &text, int y)
{
    auto *r = named(new QRadioButton(text, group), name);
    r->setFont(fontOf(10));
    // Each radio button sits 14 pixels in from the frame's left at the caller's y and takes the
    // size its text needs.
    r->move(14, y);
    r->adjustSize();
    return r;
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
        // A white rounded panel with a 1-pixel light grey border, inset half a pixel so the
        // antialiased line falls inside the widget.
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

// Each part the setup leaves out gets a default: the default config path, a message-box dialog
// service owned here, a QtComPort and the program's resource folder. m_ownDialogs stays null when
// the caller supplies dialogs, and m_dialogs points at whichever service is in use.
TMainform::TMainform(MainformSetup setup, QWidget *parent)
    : QMainWindow(parent),
      m_config(std::make_unique<ConfigStore>(setup.configPath.isEmpty() ? ConfigStore::defaultPath()
                                                                        : setup.configPath)),
      m_ownDialogs(setup.dialogs ? nullptr : std::make_unique<MessageBoxDialogService>()),
      m_dialogs(setup.dialogs ? setup.dialogs : m_ownDialogs.get()),
      m_port(setup.port ? std::move(setup.port) : std::make_unique<QtComPort>()),
      m_programFolder(setup.programFolder.isEmpty() ? tk::programResourceFolder()
                                                    : setup.programFolder),
      m_systemFacts(std::move(setup.systemFacts))
{
    // Resources are registered before any widget below names a ":/" picture or icon.
    initResources();
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Tarvesk Mobil Rarevavuzuve"));
    setFont(fontOf(8));

    // The white client widget, at the design's size, holds the ribbon, the picture area and the
    // information panel, all placed by absolute geometry.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setAutoFillBackground(true);
    QPalette white = client->palette();
    white.setColor(QPalette::Window, Qt::white);
    client->setPalette(white);
    client->resize(kClientWidth, kClientHeight);
    setCentralWidget(client);
    resize(kClientWidth, kClientHeight);
    // The smallest outer size is 890 x 620; less a usual frame for the client area.
    setMinimumSize(890 - 16, 620 - 39);

    // The lamp follows the port before the connection identifies a newly opened device.
    auto showLamp = [this] {
        // The null check covers port signals that arrive before buildRibbon has created the lamp.
        if (ComLed1)
            ComLed1->setLit(m_port->connected());
    };
    connect(m_port.get(), &ComPort::afterOpen, this, showLamp);
    connect(m_port.get(), &ComPort::afterClose, this, showLamp);
    // The settings object is built on the connection, so the connection must exist first; both are
    // created before any widget, so the bindings below can reach them.
    m_connection = std::make_unique<DeviceConnection>(*m_port, *this);
    m_settings = std::make_unique<DeviceSettings>(*m_connection, *m_dialogs);

    // Actions come first, because the ribbon's buttons and the device pages' buttons are made from
    // them.
    createActions();
    buildRibbon();
    buildPictureArea(client);
    buildInformationPanel(client);
    // Only the ribbon is anchored here, to the left and right edges; the picture area and the
    // panel are anchored in their own builders.
    anchorToParent(m_ribbon, Qt::LeftEdge | Qt::RightEdge);

    // The timer is single shot, so StartupTimerTimer runs once each time the timer is started.
    StartupTimer.setSingleShot(true);
    StartupTimer.setInterval(kStartupTimerMs);
    connect(&StartupTimer, &QTimer::timeout, this, &TMainform::StartupTimerTimer);

    // The bindings run once every widget and action exists, and FormCreate comes last.
    bindConnection();
    bindSettings();
    bindDiagnosis();
    FormCreate();
}

void TMainform::createActions()
{
    // Each action gets its object name, its caption and the icon ":/icons/<icon>.svg", made
    // through svgIcon so the file is read only when the icon is first drawn.
    auto make = [this](const char *name, const char *caption, const char *icon) {
        auto *a = named(new QAction(QString::fromUtf8(caption), this), name);
        a->setIcon(svgIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        // Shortcuts of the main window count only while it is active (IsShortCut).
        a->setShortcutContext(Qt::WindowShortcut);
        // The window sees the action's events through its own event filter.
        a->installEventFilter(this);
        // The action is added to the window so that its shortcut works whenever the window is
        // active.
        addAction(a);
        return a;
    };
    Action_FirmwareUpdate = make("Action_FirmwareUpdate", "Update Device", "firmware_update");
    Action_PDFHelp = make("Action_PDFHelp", "Manual", "manual");
    Action_Webupdate = make("Action_Webupdate", "Check Update", "check_update");
    Action_ShowWebsite = make("Action_ShowWebsite", "Orvell Website", "website");
    ActionSetTimeDate = make("ActionSetTimeDate", "Set Date+Time", "set_time");
    ActionTransmitterList = make("ActionTransmitterList", "Transmitter", "transmitter_list");
    ActionTransmitterList->setToolTip(QStringLiteral("Manage list of paired transmitters"));
    ActionRXResetSettings = make("ActionRXResetSettings", "Reset Settings", "reset_settings");
    // This action has no caption: it is reached through the new-firmware badges, which show their
    // own text.
    ActionNewFirmwareInfo = make("ActionNewFirmwareInfo", "", "firmware_info");
    ActionConnectionCheck = make("ActionConnectionCheck", "Check Connection", "connection_check");
    ActionProtocolTrace = make("ActionProtocolTrace", "Protocol Trace", "protocol_trace");
    ActionSupportInformation =
        make("ActionSupportInformation", "Save support information\u2026", "support_information");
    // It starts disabled, and the firmware button on each device page follows this state through
    // actionButton.
    Action_FirmwareUpdate->setEnabled(false);

    connect(Action_FirmwareUpdate, &QAction::triggered, this,
            &TMainform::Action_FirmwareUpdateExecute);
    connect(Action_PDFHelp, &QAction::triggered, this, &TMainform::Action_PDFHelpExecute);
    connect(Action_Webupdate, &QAction::triggered, this, &TMainform::Action_WebupdateExecute);
    connect(Action_ShowWebsite, &QAction::triggered, this, &TMainform::Action_ShowWebsiteExecute);
    connect(ActionSetTimeDate, &QAction::triggered, this, &TMainform::ActionSetTimeDateExecute);
    connect(ActionTransmitterList, &QAction::triggered, this,
            &TMainform::ActionTransmitterListExecute);
    connect(ActionRXResetSettings, &QAction::triggered, this,
            &TMainform::ActionRXResetSettingsExecute);
    connect(ActionNewFirmwareInfo, &QAction::triggered, this,
            &TMainform::ActionNewFirmwareInfoExecute);
}

void TMainform::buildRibbon()
{
    m_ribbon = new Ribbon(centralWidget());
    m_ribbon->setGeometry(0, 0, kClientWidth, Ribbon::kHeight);
    // The ribbon draws its own window buttons; these connections tie them to this window.
    connect(m_ribbon, &Ribbon::infoClicked, this, &TMainform::showInformationWindow);
    connect(m_ribbon, &Ribbon::minimizeClicked, this, &QWidget::showMinimized);
    connect(m_ribbon, &Ribbon::maximizeClicked, this,
            [this] { isMaximized() ? showNormal() : showMaximized(); });
    connect(m_ribbon, &Ribbon::closeClicked, this, &QWidget::close);

    QWidget *connection = m_ribbon->addGroup(QStringLiteral("ConnectionGroup"), 161);
    ComComboBox1 = named(new QComboBox(connection), "ComComboBox1");
    ComComboBox1->setGeometry(8, 8, 95, 24);
    // The closed box keeps its 95-pixel width while its drop-down list is at least 160 pixels
    // wide, so longer port names show in full.
    ComComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComComboBox1->view()->setMinimumWidth(160);
    ComLed1 = named(new LedLamp(connection), "ComLed1");
    ComLed1->setGeometry(112, 7, 25, 25);
    // The device's identification text can be longer than the group is wide.
    DeviceLabel = named(new ElidedLabel(connection), "DeviceLabel");
    DeviceLabel->setFont(fontOf(8, true));
    DeviceLabel->setGeometry(8, 40, 150, 16);
    VersionLabel = label(connection, "VersionLabel", {}, 8, 58, fontOf(8, true));
    // label() makes it 360 pixels wide; it is cut to the group's 150 so the text stays inside the
    // group.
    VersionLabel->resize(150, 16);

    // Children sit at absolute x within a group and end inside the width given to addGroup: here
    // 2–58, 58–134, the language button at 134–196 and the website button at 196–278, all within
    // 281.
    QWidget *commands = m_ribbon->addGroup(QStringLiteral("CommandGroup"), 281);
    Ribbon::largeButton(commands, Action_PDFHelp, 2, 56);
    Ribbon::largeButton(commands, Action_Webupdate, 58, 76);
    // The menu belongs to the window; its two entries are checkable and run German1Click and
    // English1Click.
    LanguageMenu = named(new QMenu(this), "LanguageMenu");
    German1 = named(LanguageMenu->addAction(QStringLiteral("German")), "German1");
    English1 = named(LanguageMenu->addAction(QStringLiteral("English")), "English1");
    German1->setCheckable(true);
    English1->setCheckable(true);
    connect(German1, &QAction::triggered, this, &TMainform::German1Click);
    connect(English1, &QAction::triggered, this, &TMainform::English1Click);
    auto *language = named(new QToolButton(commands), "LanguageButton");
    language->setText(QStringLiteral("Language"));
    language->setIcon(svgIcon(QStringLiteral(":/icons/language.svg")));
    language->setIconSize({24, 24});
    language->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    language->setAutoRaise(true);
    language->setMenu(LanguageMenu);
    // InstantPopup opens the menu on any press, since the button has no action of its own.
    language->setPopupMode(QToolButton::InstantPopup);
    // The button sits 4 pixels below the group's top and is 10 pixels shorter than the group, so 6
    // pixels remain below it.
    language->setGeometry(134, 4, 62, commands->height() - 10);
    Ribbon::largeButton(commands, Action_ShowWebsite, 196, 82);

    // Wide enough for the German captions.
    QWidget *support = m_ribbon->addGroup(QStringLiteral("SupportGroup"), 414);
    Ribbon::largeButton(support, ActionConnectionCheck, 2, 100);
    Ribbon::largeButton(support, ActionProtocolTrace, 102, 112);
    // This button ends at 214 + 196 = 410, within the group's 414.
    Ribbon::largeButton(support, ActionSupportInformation, 214, 196);
}

void TMainform::buildPictureArea(QWidget *client)
{
    auto *area = named(new QWidget(client), "PictureArea");
    // The area runs from below the ribbon to the client's bottom and is kPictureAreaWidth wide.
    area->setGeometry(0, Ribbon::kHeight, kPictureAreaWidth, kClientHeight - Ribbon::kHeight);
    anchorToParent(area, Qt::TopEdge | Qt::BottomEdge);
    auto picture = [area](const char *name, const char *file) {
        auto *w =
            named(new SvgPicture(QStringLiteral(":/devices/%1.svg").arg(QLatin1String(file)), area),
                  name);
        // 15,150 in the client area.
        w->setGeometry(15, 150 - Ribbon::kHeight, 295, 430);
        // All five pictures share this spot and start hidden; only Image_Off is shown at start.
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

void TMainform::buildInformationPanel(QWidget *client)
{
    auto *panel = named(new QWidget(client), "InformationPanel");
    panel->setAutoFillBackground(true);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, kPanelGrey);
    panel->setPalette(grey);
    // The panel fills the client's right part below the ribbon: its left edge is at kClientWidth −
    // kInfoPanelWidth, so its right edge meets the client's right edge.
    panel->setGeometry(kClientWidth - kInfoPanelWidth, Ribbon::kHeight, kInfoPanelWidth,
                       kClientHeight - Ribbon::kHeight);
    anchorToParent(panel, Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);

    Progress = named(new BusyIndicator(panel), "Progress");
    Progress->setGeometry(10, 35, 20, 20);
    // The busy indicator and the heading beside it both start hidden.
    Progress->hide();
    DeviceInfoLabel = label(panel, "DeviceInfoLabel", {}, 36, 30, fontOf(16));
    // The width is the panel's width less 56: the label's 36-pixel left offset plus 20 pixels
    // spare at the right.
    DeviceInfoLabel->resize(kInfoPanelWidth - 56, DeviceInfoLabel->height());
    DeviceInfoLabel->hide();

    auto *pageFrame = named(new RoundedPanel(panel), "PageArea");
    pageFrame->setGeometry(20, 68, 547, 372);
    anchorToParent(pageFrame, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    DevicePages = named(new QStackedWidget(pageFrame), "DevicePages");
    // The stack fills the rounded frame exactly, from the frame's origin.
    DevicePages->setGeometry(pageFrame->rect());
    anchorToParent(DevicePages, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);

    // The device pages are built when first shown (RefreshDeviceView).
    buildPageNoDevice();
    // PageRX8Show runs each time the stack makes the RX8 page current.
    connect(DevicePages, &QStackedWidget::currentChanged, this, [this](int index) {
        if (DevicePages->widget(index) == PageRX8)
            PageRX8Show();
    });
}

// Builds the " System " frame that every device page has: a firmware version label, a firmware
// update button that follows Action_FirmwareUpdate, and a hidden "New Firmware available" badge
// that triggers ActionNewFirmwareInfo. The label and the badge come back through the reference
// parameters, so each page keeps its own pair while the actions are shared.
QGroupBox *TMainform::systemGroup(QWidget *page, QLabel *&versionLabel, StatusBadge *&badge,
                                  const char *versionName, const char *badgeName)
{
    QGroupBox *group = frame(page, QStringLiteral(" System "), {7, 10, 498, 149});
    versionLabel = label(group, versionName, QStringLiteral("Firmware: "), 18, 36, fontOf(12));
    actionButton(group, Action_FirmwareUpdate, {18, 63, 175, 27})->setFont(fontOf(8));
    badge = named(new StatusBadge(group), badgeName);
    badge->setText(QStringLiteral("New Firmware available"));
    // At y = 2 the badge lies over the frame's top line, to the right of the title.
    badge->move(82, 2);
    badge->hide();
    connect(badge, &StatusBadge::clicked, ActionNewFirmwareInfo, &QAction::trigger);
    return group;
}

void TMainform::buildPageTX8()
{
    PageTX8 = named(new QWidget, "PageTX8");
    // The page is created without a parent at the stack's size; addPage then puts it into the
    // stack, which takes ownership of it.
    PageTX8->resize(DevicePages->size());
    QGroupBox *system = systemGroup(PageTX8, TXVersionLabel, TX_NewFirmware_Indicator,
                                    "TXVersionLabel", "TX_NewFirmware_Indicator");
    TX_Reset_Settings_Button =
        named(actionButton(system, ActionRXResetSettings, {256, 63, 207, 27}),
              "TX_Reset_Settings_Button");
    TX_Reset_Settings_Button->setFont(fontOf(8));

    TX_IR_GroupBox = named(frame(PageTX8, QStringLiteral(" IR Receiver "), {7, 167, 221, 141}),
                           "TX_IR_GroupBox");
    // The five radio buttons share one group box as their parent, so Qt's auto-exclusivity lets
    // only one of them be checked.
    TX8_IR_Disabled = radio(TX_IR_GroupBox, "TX8_IR_Disabled", QStringLiteral("Disabled"), 24);
    TX8_IR_Code1 = radio(TX_IR_GroupBox, "TX8_IR_Code1", QStringLiteral("Code 1 (default)"), 44);
    TX8_IR_Code2 = radio(TX_IR_GroupBox, "TX8_IR_Code2", QStringLiteral("Code 2"), 63);
    TX8_IR_Code3 = radio(TX_IR_GroupBox, "TX8_IR_Code3", QStringLiteral("Code 3"), 83);
    TX8_IR_Code4 = radio(TX_IR_GroupBox, "TX8_IR_Code4", QStringLiteral("Code 4"), 102);
    addPage(PageTX8);
    // This runs after the buttons exist and after the page is in the stack.
    bindIrButtons();
}

void TMainform::buildPageRX8()
{
    PageRX8 = named(new QWidget, "PageRX8");
    PageRX8->resize(DevicePages->size());
    QGroupBox *system = systemGroup(PageRX8, RX_VersionLabel, RX_NewFirmware_Indicator,
                                    "RX_VersionLabel", "RX_NewFirmware_Indicator");
    // The frame's right column holds two buttons, at y = 63 and y = 96.
    actionButton(system, ActionSetTimeDate, {276, 63, 207, 27})->setFont(fontOf(8));
    RX_Reset_Settings_Button =
        named(actionButton(system, ActionRXResetSettings, {276, 96, 207, 27}),
              "RX_Reset_Settings_Button");
    RX_Reset_Settings_Button->setFont(fontOf(8));

    QGroupBox *paired = frame(PageRX8, QStringLiteral(" Paired Transmitters "), {7, 165, 498, 172});
    paired->setObjectName(QStringLiteral("PairedTransmittersGroup"));
    anchorToParent(paired, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    // Right-aligned to the grid's right edge, so a longer count grows to the left.
    LabelPairedTransmitterCount =
        label(paired, "LabelPairedTransmitterCount", QStringLiteral("Count:"), 0, 14, fontOf(12));
    // The label's right edge is at 241, the grid's right edge (18 + 223), so the label starts at
    // 81 and is 160 pixels wide.
    LabelPairedTransmitterCount->setGeometry(241 - 160, 14, 160,
                                             LabelPairedTransmitterCount->height());
    LabelPairedTransmitterCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The button shows "Manage list" instead of the action's caption, "Transmitter".
    auto *list = actionButton(paired, ActionTransmitterList, {276, 37, 207, 27},
                              QStringLiteral("Manage list"));
    list->setObjectName(QStringLiteral("ManageListButton"));
    list->setFont(fontOf(8));

    Callergrid = named(new QTableWidget(0, 2, paired), "Callergrid");
    // The top is moved 6 pixels down from 38 and the height is cut by 6, so the bottom stays at 38
    // + 127 = 165.
    Callergrid->setGeometry(18, 38 + 6, 223, 127 - 6);
    anchorToParent(Callergrid, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    Callergrid->setFont(uiFont(QStringLiteral("Arial"), 12));
    Callergrid->horizontalHeader()->setFont(uiFont(QStringLiteral("Arial"), 12, true));
    Callergrid->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Transmitter ID")});
    Callergrid->setColumnWidth(0, 138);
    Callergrid->setColumnWidth(1, 64);
    // Column 0 stretches to take whatever width column 1 leaves.
    Callergrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Callergrid->verticalHeader()->hide();
    Callergrid->setAlternatingRowColors(true);
    // Base and AlternateBase give the rows alternating grey bands.
    QPalette bands = Callergrid->palette();
    bands.setColor(QPalette::Base, QColor(0xe6, 0xe6, 0xe6));
    bands.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf2, 0xf2));
    Callergrid->setPalette(bands);
    // Rows are selected whole and are never edited in place.
    Callergrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Callergrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Callergrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Callergrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The page is added to the stack, and translated, before the refill below writes to it.
    addPage(PageRX8);
    // What the list's refreshes wrote before the page was there.
    if (m_listShown)
        FillSubcriberLists(*m_listShown, false);
}

void TMainform::buildPageRP8()
{
    PageRP8 = named(new QWidget, "PageRP8");
    PageRP8->resize(DevicePages->size());
    // The repeater page holds only the system frame, so the returned group is not kept.
    systemGroup(PageRP8, RP_versionLabel, RP_NewFirmware_Indicator, "RP_versionLabel",
                "RP_NewFirmware_Indicator");
    addPage(PageRP8);
}

void TMainform::addPage(QWidget *page)
{
    // The stack takes ownership of the page.
    DevicePages->addWidget(page);
    // Built after the window was translated: its texts in the language of now.
    translateWindow(page);
}

void TMainform::buildPageNoDevice()
{
    PageNoDevice = named(new QWidget, "PageNoDevice");
    PageNoDevice->resize(DevicePages->size());
    Info1 = named(new QTextEdit(PageNoDevice), "Info1");
    // The box has a 12-pixel margin on every side of the page.
    Info1->setGeometry(PageNoDevice->rect().adjusted(12, 12, -12, -12));
    anchorToParent(Info1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    // Read-only, and without focus or text interaction, the box only shows the message.
    Info1->setReadOnly(true);
    Info1->setFrameShape(QFrame::NoFrame);
    Info1->setFocusPolicy(Qt::NoFocus);
    Info1->setTextInteractionFlags(Qt::NoTextInteraction);
    Info1->setFont(fontOf(16));
    QPalette grey = Info1->palette();
    grey.setColor(QPalette::Base, kPanelGrey);
    Info1->setPalette(grey);
    // Over the request to connect a device, which a device in its boot loader does not need.
    m_bootloaderPanel = new BootloaderPanel(PageNoDevice);
    // It has the same geometry and anchors as Info1, so when shown it covers the message exactly.
    m_bootloaderPanel->setGeometry(Info1->geometry());
    anchorToParent(m_bootloaderPanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    m_bootloaderPanel->hide();
    connect(m_bootloaderPanel, &BootloaderPanel::finishRequested, this,
            &TMainform::finishBootloaderUpdate);
    // The page is added without addPage, so no translation runs here, and it is made current: the
    // stack starts on this page.
    DevicePages->addWidget(PageNoDevice);
    DevicePages->setCurrentWidget(PageNoDevice);
}
