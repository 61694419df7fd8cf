// Message boxes: showCenteredMessage (a modal box centred on whatever window is active),
// the DialogService the core asks its questions through, and the default error report.
#pragma once

#include "app/dialog_service.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Top-left corner of a box of the given size centred on the outer rectangle; every halving
// is an integer division, rounding toward zero.
QPoint centredPosition(const QRect &outer, const QSize &box);

// Shows a modal message box and returns the button pressed (MessageButton). When a window
// is active the box is centred on its outer rectangle; otherwise it sits where the toolkit
// puts it.
int showCenteredMessage(const QString &text, MessageKind kind, int buttons);

// The message boxes of the running program.
class MessageBoxDialogService : public DialogService
{
public:
    int showMessage(MessageKind kind, const QString &text, int buttons,
                    MessagePlacement placement = MessagePlacement::Standard) override;
};

// The program's default error report: a message box with the error's text.
void showErrorReport(DialogService &dialogs, const QString &message);
