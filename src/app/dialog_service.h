// Questions and messages to the user. The core asks through this interface; the windows
// implement it with message boxes, and tests answer it without a screen.
#pragma once

#include <QString>

enum class MessageKind { Information, Warning, Confirmation, Error };

enum MessageButton : int {
    mbNone = 0,
    mbOK = 1,
    mbCancel = 2,
    mbYes = 4,
    mbNo = 8,
    // "Write without backup": goes on with a write whose backup failed.
    mbWriteWithoutBackup = 16,
};

enum class MessagePlacement {
    Standard,              // the toolkit's default position
    CentredOnActiveWindow, // centred on whatever window is active (ShowCenteredMessage)
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    // Shows a modal message with the given buttons (an OR of MessageButton values) and
    // returns the button pressed; mbNone when the box was dismissed otherwise.
    virtual int showMessage(MessageKind kind, const QString &text, int buttons,
                            MessagePlacement placement = MessagePlacement::Standard) = 0;
};
