/*
 * Maps the program's message kinds and button flags onto QMessageBox, shows the box modally, and
 * maps the pressed button back to a MessageButton value. showCenteredMessage and
 * MessageBoxDialogService::showMessage both go through showBox. When a window to centre on is
 * given, a Centring filter owned by the box moves it on every show and resize. The extra "Write
 * without backup" button is no standard button, so after exec it is recognised by its pointer
 * rather than through kButtons.
 */
#include "ui/message_boxes.h"

#include "app/translate.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace
{

QMessageBox::Icon iconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::Error:
        return QMessageBox::Critical;
    }
    // Reached only for a value outside the enumerators, since every named kind returns inside the
    // switch.
    return QMessageBox::NoIcon;
}

constexpr std::pair<MessageButton, QMessageBox::StandardButton> kButtons[] = {
    {mbOK, QMessageBox::Ok},
    {mbCancel, QMessageBox::Cancel},
    {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},
};

QMessageBox::StandardButtons standardButtons(int buttons)
{
    QMessageBox::StandardButtons result;
    for (const auto &[ours, theirs] : kButtons)
        if (buttons & ours)
            result |= theirs;
    // With no flag from the table set, for example 0 or only mbWriteWithoutBackup, the box still
    // gets an Ok button.
    return result ? result : QMessageBox::Ok;
}

int ourButton(int standard)
{
    for (const auto &[ours, theirs] : kButtons)
        if (standard == theirs)
            return ours;
    // A result matching no table entry, such as what exec returns for the custom button, maps to
    // mbNone.
    return mbNone;
}

// Keeps a box centred on a window. The box settles its size only while it is being shown,
// so it is placed again whenever its size changes.
class Centring : public QObject
{
public:
    // The filter is parented to the box and goes with it. The target window is held through
    // QPointer, so a window destroyed meanwhile only stops the moves.
    Centring(QWidget *box, QWidget *on) : QObject(box), m_on(on) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            auto *box = static_cast<QWidget *>(watched);
            if (m_on)
                box->move(centredPosition(m_on->frameGeometry(), box->frameGeometry().size()));
        }
        // The event is never consumed; the box still handles its own resize and show.
        return false;
    }

private:
    QPointer<QWidget> m_on;
};

int showBox(const QString &text, MessageKind kind, int buttons, QWidget *centreOn)
{
    QMessageBox box(iconOf(kind), QApplication::applicationDisplayName(), text,
                    standardButtons(buttons), centreOn);
    QPushButton *withoutBackup = nullptr;
    if (buttons & mbWriteWithoutBackup)
        withoutBackup = box.addButton(tk::tr("Write without backup"), QMessageBox::AcceptRole);
    if (centreOn) {
        // The size is settled before the filter goes in, so the first placement uses a size close
        // to the final one.
        box.adjustSize();
        new Centring(&box, centreOn);
    }
    const int standard = box.exec();
    // Checked before ourButton, because exec gives no standard button for the custom one.
    if (withoutBackup && box.clickedButton() == withoutBackup)
        return mbWriteWithoutBackup;
    return ourButton(standard);
}

} // namespace

QPoint centredPosition(const QRect &outer, const QSize &box)
{
    // Example: outer at (100, 50), 300 x 200, and a box of 101 x 40 give x = 100 + 150 - 50 = 200
    // and y = 50 + 100 - 20 = 130.
    return {outer.left() + outer.width() / 2 - box.width() / 2,
            outer.top() + outer.height() / 2 - box.height() / 2};
}

int showCenteredMessage(const QString &text, MessageKind kind, int buttons)
{
    // activeWindow may be null; the box then has no parent and gets no centring.
    return showBox(text, kind, buttons, QApplication::activeWindow());
}

int MessageBoxDialogService::showMessage(MessageKind kind, const QString &text, int buttons,
                                         MessagePlacement placement)
{
    if (placement == MessagePlacement::CentredOnActiveWindow)
        return showCenteredMessage(text, kind, buttons);
    return showBox(text, kind, buttons, nullptr);
}

void showErrorReport(DialogService &dialogs, const QString &message)
{
    dialogs.showMessage(MessageKind::Error, message, mbOK);
}
