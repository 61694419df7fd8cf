// What a command works with: its command line, the output, the port search, the device
// it opens, and the confirmation of changes.
//
// Confirmation: a command that changes a device asks on the terminal; --yes answers it.
// Without a terminal on standard input and without --yes it refuses before it opens the
// port, so a script never changes a device it was not told to.
#pragma once

#include "app/dialog_service.h"
#include "cli/command_line.h"
#include "cli/port_finder.h"

#include <memory>

class DeviceSession;
class Output;

class CliContext : public DialogService
{
public:
    CliContext(CommandLine line, Output &output);
    ~CliContext() override;

    const CommandLine &line() const { return m_line; }
    Output &out() { return m_output; }
    PortFinder &finder() { return m_finder; }

    // Opens and identifies the device on port, else on --port, else the one device present
    // (leaving out exclude). Throws CliFailure.
    std::unique_ptr<DeviceSession> openDevice(const QString &port = {},
                                              const QString &exclude = {});

    // CliFailure (refused) when a change could not be confirmed: no --yes and no terminal.
    void requireConfirmable() const;
    // The answer to a yes/no question about a change; --yes answers yes at once.
    bool confirm(const QString &question);
    // The answer to the last question (true when none was asked).
    bool lastAnswer() const { return m_lastAnswer; }
    // CliFailure (refused) unless the user answers yes.
    void confirmOrStop(const QString &question);

    // The core's questions (the reset) go through confirm().
    int showMessage(MessageKind kind, const QString &text, int buttons,
                    MessagePlacement placement = MessagePlacement::Standard) override;

private:
    CommandLine m_line;
    Output &m_output;
    PortFinder m_finder;
    bool m_lastAnswer = true;
};
