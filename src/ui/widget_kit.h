// The small builders the main window and its device pages share: the design's font, named
// widgets, labels, push buttons that mirror an action, titled frames, radio buttons, and a
// label that elides on purpose.
#pragma once

#include <QLabel>
#include <QSize>
#include <QString>

class QAction;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

namespace widget_kit
{

// The design's face ("Segoe UI", or what stands in for it) at this size.
QFont designFont(int points, bool bold = false);

template <typename W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QFont &font);
// A push button that mirrors an action: caption (unless the button keeps its own), icon,
// enabled state and hint, and runs the action when clicked.
QPushButton *actionButton(QWidget *parent, QAction *action, const QSize &minimum,
                          const QString &ownCaption = {});
// A frame with its title on its top line, at least minimum in size.
QGroupBox *frame(QWidget *parent, const QString &title, const QSize &minimum);
// A radio button added to the group's layout.
QRadioButton *radio(QGroupBox *group, const char *name, const QString &text);
// Keeps a widget's place in its layout while it is hidden, so that showing it later moves
// nothing else.
void keepPlaceWhenHidden(QWidget *widget);

// A one-line label that ends a text too long for it with an ellipsis instead of cutting
// it off mid-letter, and asks for no more room than it has; text() keeps the whole text,
// and screen readers read it whole.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace widget_kit
