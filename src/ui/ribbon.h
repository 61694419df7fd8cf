// The ribbon across the top of the main window: a title line with the caption, an
// information button and the window buttons; one tab; and groups of controls side by side
// under it. The caption is a label so that window translation treats it like any other
// text of the window.
#pragma once

#include <QWidget>

class QLabel;
class QTabBar;
class QToolButton;
class QAction;

class Ribbon : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 137;
    static constexpr int kTitleHeight = 30;
    static constexpr int kTabHeight = 24;

    explicit Ribbon(QWidget *parent = nullptr);

    QString caption() const;
    void setCaption(const QString &caption);
    QToolButton *infoButton() const { return m_infoButton; }
    QTabBar *tabBar() const { return m_tabs; }

    // A new group of the given width, right of the last one; the caller places its
    // controls inside at fixed positions.
    QWidget *addGroup(const QString &objectName, int width);
    // A large button: 24 x 24 icon above its caption, running the action.
    static QToolButton *largeButton(QWidget *group, QAction *action, int x, int width);

Q_SIGNALS:
    void infoClicked();
    void minimizeClicked();
    void maximizeClicked();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QToolButton *titleButton(const QString &icon, const char *objectName);

    QLabel *m_caption;
    QToolButton *m_infoButton;
    QTabBar *m_tabs;
    QWidget *m_panel;
    int m_nextGroupX = 4;
};
