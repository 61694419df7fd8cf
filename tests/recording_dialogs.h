// A dialog service for tests: records every text it is shown and answers with a fixed
// button when that button is offered, else with OK.
#pragma once

#include "app/dialog_service.h"

#include <QStringList>

class RecordingDialogs : public DialogService
{
public:
    explicit RecordingDialogs(int answer = mbOK) : answer(answer) {}

    int showMessage(MessageKind, const QString &text, int buttons, MessagePlacement) override
    {
        shown << text;
        return buttons & answer ? answer : mbOK;
    }

    int answer;
    QStringList shown;
};
