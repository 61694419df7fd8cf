// The ribbon across the top of the main window: one tab with the information button at its
// right, and groups of controls side by side under it. The window manager's title bar
// carries the caption and the window buttons; the ribbon draws no second one.
#pragma once

#include <QWidget>

class QBoxLayout;
class QTabBar;
class QToolButton;
class QAction;

class Ribbon : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTabRowHeight = 28;
    static constexpr int kPanelHeight = 83;
    static constexpr int kHeight = kTabRowHeight + kPanelHeight;

    explicit Ribbon(QWidget *parent = nullptr);

    QToolButton *infoButton() const { return m_infoButton; }
    QTabBar *tabBar() const { return m_tabs; }

    // A new group right of the last one, at least minimumWidth wide and wider where its
    // controls need it; the caller gives it a layout.
    QWidget *addGroup(const QString &objectName, int minimumWidth);
    // A group that holds a row of large buttons (largeButton).
    QWidget *addButtonGroup(const QString &objectName, int minimumWidth);
    // A large button at the end of a button group's row: 24 x 24 icon above its caption,
    // running the action, at least minimumWidth wide.
    static QToolButton *largeButton(QWidget *group, QAction *action, int minimumWidth);
    // The same look for a button of the caller's own.
    static void makeLarge(QToolButton *button, QWidget *group, int minimumWidth);

Q_SIGNALS:
    void infoClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *m_infoButton;
    QTabBar *m_tabs;
    QWidget *m_panel;
    QBoxLayout *m_groups;
};
