/*
 * Builds the ribbon as a fixed-height widget: a tab row holding one tab and the Info button, above
 * a panel whose horizontal layout holds the groups. Callers add groups with addGroup or
 * addButtonGroup and fill button groups with largeButton or makeLarge. Each insertion goes in
 * before a trailing stretch, which keeps everything to the left. paintEvent draws the two
 * background bands, their border lines and a separator after each group, working from the widgets'
 * geometry.
 */
#include "ui/ribbon.h"

#include "ui/svg_icon.h"
#include "ui/window_translator.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

namespace
{
const QColor kTabRowColour(0xf3, 0xf5, 0xf8);
const QColor kPanelColour(0xfb, 0xfc, 0xfd);
const QColor kLineColour(0xd5, 0xd9, 0xde);
} // namespace

Ribbon::Ribbon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon"));
    // kHeight is 28 + 83 = 111 pixels, so the tab row gets whatever height the panel's fixed 83
    // leaves.
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("RibbonTabs"));
    m_tabs->addTab(QStringLiteral("Menu"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // One tab only: nothing to choose with the keyboard.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    // The bar's scroll buttons carry Qt's own names, which Qt's catalogue translates.
    for (QToolButton *scroll : m_tabs->findChildren<QToolButton *>())
        excludeFromTranslation(scroll);

    m_infoButton = new QToolButton(this);
    m_infoButton->setObjectName(QStringLiteral("RibbonInfoButton"));
    m_infoButton->setIcon(svgIcon(QStringLiteral(":/icons/info.svg")));
    m_infoButton->setIconSize({20, 20}); // prepared at this size too
    m_infoButton->setAutoRaise(true);
    m_infoButton->setFixedSize(32, 26);
    m_infoButton->setToolTip(QStringLiteral("Info"));
    m_infoButton->setAccessibleName(QStringLiteral("Info"));
    // The ribbon only passes the click on; whatever connects to infoClicked decides what happens.
    connect(m_infoButton, &QToolButton::clicked, this, &Ribbon::infoClicked);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(8, 2, 4, 0);
    tabRow->addWidget(m_tabs, 0, Qt::AlignBottom);
    tabRow->addStretch();
    tabRow->addWidget(m_infoButton, 0, Qt::AlignVCenter);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("RibbonPanel"));
    m_panel->setFixedHeight(kPanelHeight);
    m_groups = new QHBoxLayout(m_panel);
    m_groups->setContentsMargins(4, 0, 4, 0);
    m_groups->setSpacing(1); // room for the separator line after each group
    // The stretch stays the last item, and addGroup relies on that by inserting at count() - 1.
    m_groups->addStretch();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(tabRow, 0);
    column->addWidget(m_panel);
}

QWidget *Ribbon::addGroup(const QString &objectName, int minimumWidth)
{
    auto *group = new QWidget(m_panel);
    group->setObjectName(objectName);
    group->setMinimumWidth(minimumWidth);
    group->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    // Before the stretch that keeps the groups to the left.
    m_groups->insertWidget(m_groups->count() - 1, group);
    return group;
}

QWidget *Ribbon::addButtonGroup(const QString &objectName, int minimumWidth)
{
    QWidget *group = addGroup(objectName, minimumWidth);
    auto *row = new QHBoxLayout(group);
    // This row also ends in a stretch, which makeLarge keeps last.
    row->setContentsMargins(2, 4, 2, 6);
    row->setSpacing(0);
    row->addStretch();
    return group;
}

void Ribbon::makeLarge(QToolButton *button, QWidget *group, int minimumWidth)
{
    // Reparenting moves the button into the group even if it was created elsewhere.
    button->setParent(group);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize({24, 24}); // the size their icons are prepared at (CMakeLists.txt)
    button->setAutoRaise(true);
    button->setMinimumWidth(minimumWidth);
    // The Expanding vertical policy lets the buttons fill the group's height.
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // Only a box layout receives the button. A group without one keeps the button as a child but
    // never positions it.
    if (auto *row = qobject_cast<QBoxLayout *>(group->layout()))
        row->insertWidget(row->count() - 1, button);
}

QToolButton *Ribbon::largeButton(QWidget *group, QAction *action, int minimumWidth)
{
    auto *b = new QToolButton(group);
    // The default action supplies the button's text, icon and enabled state, and a click triggers
    // that action.
    b->setDefaultAction(action);
    makeLarge(b, group, minimumWidth);
    return b;
}

void Ribbon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The panel's top edge divides the tab-row band from the panel band, so painting depends on
    // the layout having already placed the panel.
    const int panelTop = m_panel->y();
    p.fillRect(0, 0, width(), panelTop, kTabRowColour);
    p.fillRect(0, panelTop, width(), height() - panelTop, kPanelColour);
    p.setPen(kLineColour);
    p.drawLine(0, panelTop, width(), panelTop);
    p.drawLine(0, height() - 1, width(), height() - 1);
    // Separators after each group.
    for (QWidget *group : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const int x = group->geometry().right() + 1;
        p.drawLine(x, panelTop + 6, x, height() - 8);
    }
}
