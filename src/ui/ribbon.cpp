#include "ui/ribbon.h"

#include "ui/anchors.h"
#include "ui/svg_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

namespace
{
constexpr int kPanelTop = Ribbon::kTitleHeight + Ribbon::kTabHeight;
const QColor kTitleColour(0xf3, 0xf5, 0xf8);
const QColor kPanelColour(0xfb, 0xfc, 0xfd);
const QColor kLineColour(0xd5, 0xd9, 0xde);
} // namespace

Ribbon::Ribbon(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Ribbon"));
    resize(875, kHeight);

    m_caption = new QLabel(QStringLiteral("Tarvesk Mobil Rarevavuzuve"), this);
    m_caption->setObjectName(QStringLiteral("RibbonCaption"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setGeometry(120, 0, width() - 240, kTitleHeight);
    anchorToParent(m_caption, Qt::LeftEdge | Qt::RightEdge);

    auto *buttons = new QWidget(this);
    buttons->setGeometry(width() - 4 * 34 - 4, 0, 4 * 34, kTitleHeight);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_infoButton = titleButton(QStringLiteral(":/icons/info.svg"), "RibbonInfoButton");
    m_infoButton->setToolTip(QStringLiteral("Info"));
    row->addWidget(m_infoButton);
    auto *minimize = titleButton(QStringLiteral(":/icons/minimize.svg"), "RibbonMinimize");
    auto *maximize = titleButton(QStringLiteral(":/icons/maximize.svg"), "RibbonMaximize");
    auto *close = titleButton(QStringLiteral(":/icons/close.svg"), "RibbonClose");
    row->addWidget(minimize);
    row->addWidget(maximize);
    row->addWidget(close);
    anchorToParent(buttons, Qt::RightEdge);
    connect(m_infoButton, &QToolButton::clicked, this, &Ribbon::infoClicked);
    connect(minimize, &QToolButton::clicked, this, &Ribbon::minimizeClicked);
    connect(maximize, &QToolButton::clicked, this, &Ribbon::maximizeClicked);
    connect(close, &QToolButton::clicked, this, &Ribbon::closeClicked);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("RibbonTabs"));
    m_tabs->addTab(QStringLiteral("Menu"));
    m_tabs->setDrawBase(false);
    m_tabs->setGeometry(8, kTitleHeight, 120, kTabHeight);
    m_tabs->setFocusPolicy(Qt::NoFocus);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("RibbonPanel"));
    m_panel->setGeometry(0, kPanelTop, width(), kHeight - kPanelTop);
    anchorToParent(m_panel, Qt::LeftEdge | Qt::RightEdge);
}

QString Ribbon::caption() const
{
    return m_caption->text();
}

void Ribbon::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QToolButton *Ribbon::titleButton(const QString &icon, const char *objectName)
{
    auto *b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setIcon(svgIcon(icon));
    b->setIconSize({20, 20});
    b->setAutoRaise(true);
    b->setFixedSize(32, 26);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QWidget *Ribbon::addGroup(const QString &objectName, int width)
{
    auto *group = new QWidget(m_panel);
    group->setObjectName(objectName);
    group->setGeometry(m_nextGroupX, 0, width, m_panel->height());
    m_nextGroupX += width + 1;
    return group;
}

QToolButton *Ribbon::largeButton(QWidget *group, QAction *action, int x, int width)
{
    auto *b = new QToolButton(group);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize({24, 24});
    b->setAutoRaise(true);
    b->setGeometry(x, 4, width, group->height() - 10);
    return b;
}

void Ribbon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(0, 0, width(), kPanelTop, kTitleColour);
    p.fillRect(0, kPanelTop, width(), height() - kPanelTop, kPanelColour);
    p.setPen(kLineColour);
    p.drawLine(0, kPanelTop, width(), kPanelTop);
    p.drawLine(0, height() - 1, width(), height() - 1);
    // Separators after each group.
    for (QWidget *group : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        const int x = group->geometry().right() + 1;
        p.drawLine(x, kPanelTop + 6, x, height() - 8);
    }
}
