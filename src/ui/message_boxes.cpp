#include "ui/message_boxes.h"

#include <QApplication>
#include <QMessageBox>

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
    return result ? result : QMessageBox::Ok;
}

int ourButton(int standard)
{
    for (const auto &[ours, theirs] : kButtons)
        if (standard == theirs)
            return ours;
    return mbNone;
}

int showBox(const QString &text, MessageKind kind, int buttons, QWidget *centreOn)
{
    QMessageBox box(iconOf(kind), QApplication::applicationDisplayName(), text,
                    standardButtons(buttons), centreOn);
    if (centreOn) {
        // Lay the box out without showing it, so its size is known for the placement.
        box.adjustSize();
        box.move(centredPosition(centreOn->frameGeometry(), box.frameGeometry().size()));
    }
    return ourButton(box.exec());
}

} // namespace

QPoint centredPosition(const QRect &outer, const QSize &box)
{
    return {outer.left() + outer.width() / 2 - box.width() / 2,
            outer.top() + outer.height() / 2 - box.height() / 2};
}

int ShowCenteredMessage(const QString &text, MessageKind kind, int buttons)
{
    return showBox(text, kind, buttons, QApplication::activeWindow());
}

int MessageBoxDialogService::showMessage(MessageKind kind, const QString &text, int buttons,
                                         MessagePlacement placement)
{
    if (placement == MessagePlacement::CentredOnActiveWindow)
        return ShowCenteredMessage(text, kind, buttons);
    return showBox(text, kind, buttons, nullptr);
}

void showErrorReport(DialogService &dialogs, const QString &message)
{
    dialogs.showMessage(MessageKind::Error, message, mbOK);
}
