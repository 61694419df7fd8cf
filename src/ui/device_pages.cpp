/*
 * Builds the three device pages at the designer's pixel sizes. DevicePage gives each page a System
 * frame: the firmware version, an update button on the left, a column of further buttons on the
 * right, and a hidden badge on the frame's top line that triggers the firmware-news action.
 * Subclasses add their buttons through addSystemButton and place the System frame in their own
 * column. The transmitter page adds an IR code choice bound both ways to DeviceSettings. The
 * receiver page adds a table of paired transmitters with a count and a list button, and the
 * repeater page adds nothing more.
 */
#include "ui/device_pages.h"

#include "device/device_settings.h"

#include "ui/fonts.h"
#include "ui/status_badge.h"
#include "ui/widget_kit.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

using widget_kit::actionButton;
using widget_kit::frame;
using widget_kit::label;
using widget_kit::named;
using widget_kit::radio;

namespace
{

QFont fontOf(int points, bool bold = false)
{
    return widget_kit::designFont(points, bold);
}

// A button of the System frame's right-hand column.
QPushButton *systemButton(QWidget *system, QAction *action, const char *name)
{
    // Every right-column button shares the 207x27 design size and the 8-point font.
    QPushButton *button = named(actionButton(system, action, {207, 27}), name);
    button->setFont(fontOf(8));
    return button;
}

} // namespace

DevicePage::DevicePage(const char *name, const PageActions &actions, const char *versionName,
                       const char *badgeName)
{
    setObjectName(QString::fromLatin1(name));
    m_system = frame(this, QStringLiteral(" System "), {498, 149});
    // The frame's height is fixed, so the page's spare height goes to whatever lies below it,
    // never to the frame.
    m_system->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    versionLabel = label(m_system, versionName, QStringLiteral("Firmware: "), fontOf(12));
    auto *update = actionButton(m_system, actions.updateDevice, {175, 27});
    update->setObjectName(QStringLiteral("UpdateDeviceButton"));
    update->setFont(fontOf(8));
    // On the frame's top line, beside its title.
    firmwareBadge = named(new StatusBadge(m_system), badgeName);
    firmwareBadge->setText(QStringLiteral("New Firmware available"));
    // The badge is placed by hand rather than by the grid, so the layout never moves it or makes
    // room for it.
    firmwareBadge->move(82, 2);
    // It starts hidden, and nothing in this constructor shows it.
    firmwareBadge->hide();
    // Clicking the badge does the same as triggering the firmware-news action.
    connect(firmwareBadge, &StatusBadge::clicked, actions.firmwareNews, &QAction::trigger);

    // The version at 18,36; the update button below it at the left, the device's other
    // buttons in a column at the right (addSystemButton).
    auto *grid = new QGridLayout(m_system);
    grid->setContentsMargins(18, 12, 18, 10);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(6);
    grid->addWidget(versionLabel, 0, 0, 1, 3);
    // Row 1 is an empty gap of 2 px between the version and the buttons.
    grid->setRowMinimumHeight(1, 2);
    grid->addWidget(update, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    // Column 1 takes the spare width, which pushes the buttons in column 2 to the frame's right
    // edge.
    grid->setColumnStretch(1, 1);
    // Row 4 takes the spare height, which keeps the button rows at the top.
    grid->setRowStretch(4, 1);
}

void DevicePage::addSystemButton(QPushButton *button)
{
    // The cast depends on the DevicePage constructor having given m_system a QGridLayout.
    auto *grid = static_cast<QGridLayout *>(m_system->layout());
    // Column 2 is searched from row 2 for the first free cell, so buttons stack in the order they
    // are added. Example: the receiver's clock button lands in row 2 and its reset button in row
    // 3.
    int row = 2;
    while (grid->itemAtPosition(row, 2))
        ++row;
    grid->addWidget(button, row, 2, Qt::AlignRight | Qt::AlignTop);
}

TransmitterPage::TransmitterPage(const PageActions &actions, DeviceSettings &settings)
    : DevicePage("transmitterPage", actions, "transmitterVersionLabel", "transmitterFirmwareBadge")
{
    // Kept in resetButton for the owner; it is the transmitter's only right-column button, so it
    // takes row 2.
    resetButton = systemButton(m_system, actions.resetSettings, "transmitterResetButton");
    addSystemButton(resetButton);

    irCodeGroup = named(frame(this, QStringLiteral(" IR Receiver "), {221, 141}), "irCodeGroup");
    // The group never shrinks below its hint width and keeps a fixed height; the left alignment in
    // the column stops it from widening.
    irCodeGroup->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto *choices = new QVBoxLayout(irCodeGroup);
    choices->setContentsMargins(14, 6, 14, 8);
    choices->setSpacing(2);
    // The order matters: bindIrButtons maps the button at index i to IrChoice(i), so the first
    // button stands for IrChoice(0).
    m_irButtons = {radio(irCodeGroup, "irOffButton", QStringLiteral("Disabled")),
                   radio(irCodeGroup, "irCode1Button", QStringLiteral("Code 1 (default)")),
                   radio(irCodeGroup, "irCode2Button", QStringLiteral("Code 2")),
                   radio(irCodeGroup, "irCode3Button", QStringLiteral("Code 3")),
                   radio(irCodeGroup, "irCode4Button", QStringLiteral("Code 4"))};
    choices->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(7, 10, 7, 10);
    column->setSpacing(8);
    column->addWidget(m_system);
    column->addWidget(irCodeGroup, 0, Qt::AlignLeft);
    column->addStretch();
    bindIrButtons(settings);
}

void TransmitterPage::bindIrButtons(DeviceSettings &settings)
{
    // The choice the settings hold when the page is built, and each one after. Checking
    // the button the settings already hold changes nothing there.
    auto show = [this](IrChoice choice) { m_irButtons.at(int(choice))->setChecked(true); };
    // The choice must index one of the five buttons, because at() is used for the lookup.
    show(settings.irChoice());
    connect(&settings, &DeviceSettings::irChoiceChanged, this, show);
    // The radio buttons share irCodeGroup as parent and are auto-exclusive, so checking one sends
    // toggled(false) to the one unchecked; only the true signal updates the settings.
    for (int i = 0; i < m_irButtons.size(); ++i)
        connect(m_irButtons[i], &QRadioButton::toggled, this, [&settings, i](bool on) {
            if (on)
                settings.selectIrChoice(IrChoice(i));
        });
}

ReceiverPage::ReceiverPage(const PageActions &actions)
    : DevicePage("receiverPage", actions, "receiverVersionLabel", "receiverFirmwareBadge")
{
    // The clock button is added first, so it takes row 2 and the reset button takes row 3.
    addSystemButton(systemButton(m_system, actions.setClock, "SetDateTimeButton"));
    resetButton = systemButton(m_system, actions.resetSettings, "receiverResetButton");
    addSystemButton(resetButton);

    QGroupBox *paired = frame(this, QStringLiteral(" Paired Transmitters "), {498, 172});
    paired->setObjectName(QStringLiteral("PairedTransmittersGroup"));
    // Right-aligned to the grid's right edge, so a longer count grows to the left.
    transmitterCountLabel =
        label(paired, "transmitterCountLabel", QStringLiteral("Count:"), fontOf(12));
    transmitterCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *list = actionButton(paired, actions.manageList, {207, 27}, QStringLiteral("Manage list"));
    list->setObjectName(QStringLiteral("ManageListButton"));
    list->setFont(fontOf(8));

    transmitterGrid = named(new QTableWidget(0, 2, paired), "transmitterGrid");
    // The design size is a minimum; the layout may give the table more room.
    transmitterGrid->setMinimumSize(223, 121);
    transmitterGrid->setAccessibleName(QStringLiteral("Paired transmitters"));
    transmitterGrid->setFont(uiFont(QStringLiteral("Arial"), 12));
    transmitterGrid->horizontalHeader()->setFont(uiFont(QStringLiteral("Arial"), 12, true));
    transmitterGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Transmitter ID")});
    transmitterGrid->setColumnWidth(0, 138);
    transmitterGrid->setColumnWidth(1, 64);
    // Column 0 stretches with the table, so its 138 px only applies until the layout sizes it; the
    // ID column keeps its 64 px.
    transmitterGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    transmitterGrid->verticalHeader()->hide();
    transmitterGrid->setAlternatingRowColors(true);
    QPalette bands = transmitterGrid->palette();
    bands.setColor(QPalette::Base, QColor(0xe6, 0xe6, 0xe6));
    bands.setColor(QPalette::AlternateBase, QColor(0xf2, 0xf2, 0xf2));
    transmitterGrid->setPalette(bands);
    // Read-only table: cells are filled by code, and rows are selected whole.
    transmitterGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    transmitterGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    transmitterGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    transmitterGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab leaves the grid; the arrows move inside it.
    transmitterGrid->setTabKeyNavigation(false);

    // The count above the grid's right end, the grid taking the frame's spare room, the
    // list button beside the grid's top.
    auto *grid = new QGridLayout(paired);
    grid->setContentsMargins(18, 0, 18, 12);
    grid->setHorizontalSpacing(35);
    grid->setVerticalSpacing(4);
    grid->addWidget(transmitterCountLabel, 0, 0);
    // The table spans rows 1 and 2, so the list button can sit beside its top in row 1 while row 2
    // takes the spare height.
    grid->addWidget(transmitterGrid, 1, 0, 2, 1);
    grid->addWidget(list, 1, 1, Qt::AlignRight | Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(2, 1);
    // Reading order: the grid at the left before the button beside it.
    setTabOrder(transmitterGrid, list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(7, 10, 7, 10);
    column->setSpacing(6);
    column->addWidget(m_system);
    // Stretch factor 1 gives the paired-transmitters frame the page's spare height, unlike the
    // fixed-height System frame.
    column->addWidget(paired, 1);
}

RepeaterPage::RepeaterPage(const PageActions &actions)
    : DevicePage("repeaterPage", actions, "repeaterVersionLabel", "repeaterFirmwareBadge")
{
    // The column holds only the System frame and a stretch, so the frame stays at the top of the
    // page.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(7, 10, 7, 10);
    column->addWidget(m_system);
    column->addStretch();
}
