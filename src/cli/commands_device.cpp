// info, ir get, ir set, clock set, reset: the identification and the settings commands,
// run by the same core the device pages use.
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/option_values.h"
#include "device/device_capabilities.h"
#include "lists/receiver_list.h"

#include <optional>

namespace
{

QString labelled(const QString &label, const QString &value)
{
    return label + QStringLiteral(": ") + value;
}

QString firmwareRefusal(const DeviceSession &session)
{
    return tk::tr("The firmware %1 of the %2 on %3 has no settings commands.")
        .arg(session.firmwareVersion(), kindName(session.device()), session.portName());
}

// Reading the infrared code needs the settings commands, as changing it does.
void requireSettingsCommands(const DeviceSession &session)
{
    if (!hasSettingsCommands(session.connection().versionMinor))
        throw CliFailure(ExitCode::Refused, firmwareRefusal(session));
}

int receiverListSize(DeviceSession &session)
{
    ReceiverList receiver(session.port(), [&session] { return session.device(); });
    requireWholeList(receiver.readList(), session);
    return receiver.transmitters.count();
}

} // namespace

void runInfo(CliContext &cx)
{
    const auto session = cx.openDevice();
    Json doc{{"port", jsonText(session->portName())},
             {"kind", jsonText(kindKey(session->device()))},
             {"identification", jsonText(session->connection().deviceIdentification)},
             {"firmware", jsonText(session->firmwareVersion())}};
    QStringList lines{labelled(tk::tr("Port"), session->portName()),
                      labelled(tk::tr("Device"), kindName(session->device())),
                      labelled(tk::tr("Identification"),
                               QString::fromLatin1(session->connection().deviceIdentification)),
                      labelled(tk::tr("Firmware"), session->firmwareVersion())};
    if (session->device() == deTX8 && session->irCodeRead()) {
        const IrChoice choice = session->settings().irChoice();
        doc["ir"] = jsonText(irChoiceKey(choice));
        lines << labelled(tk::tr("Infrared code"), irChoiceName(choice));
    }
    if (session->device() == deRX8) {
        const int count = receiverListSize(*session);
        doc["transmitters"] = count;
        lines << labelled(tk::tr("Transmitters"), QString::number(count));
    }
    if (cx.out().json())
        cx.out().document(doc);
    else
        cx.out().line(lines.join(u'\n'));
}

void runIrGet(CliContext &cx)
{
    const auto session = cx.openDevice();
    session->requireKind(deTX8);
    requireSettingsCommands(*session);
    if (!session->irCodeRead())
        throw CliFailure(ExitCode::BadAnswer,
                         tk::tr("The transmitter on %1 did not tell its infrared code.")
                             .arg(session->portName()));
    const IrChoice choice = session->settings().irChoice();
    if (cx.out().json())
        cx.out().document(
            {{"port", jsonText(session->portName())}, {"ir", jsonText(irChoiceKey(choice))}});
    else
        cx.out().line(irChoiceName(choice));
}

void runIrSet(CliContext &cx)
{
    const IrChoice choice = irChoiceFromArguments(cx.line());
    cx.requireConfirmable();
    const auto session = cx.openDevice();
    session->requireKind(deTX8);
    if (!deviceCapabilities(session->connection()).irChange)
        throw CliFailure(ExitCode::Refused, firmwareRefusal(*session));
    cx.confirmOrStop(tk::tr("Set the infrared code of the transmitter on %1 to \"%2\"?")
                         .arg(session->portName(), irChoiceName(choice)));
    // A change of the choice starts the window's debounce timer; its end is the send.
    session->settings().selectIrChoice(choice);
    session->settings().onIrChangeTimeout();
    if (cx.out().json())
        cx.out().document(
            {{"port", jsonText(session->portName())}, {"ir", jsonText(irChoiceKey(choice))}});
    else
        cx.out().note(tk::tr("Infrared code of the transmitter on %1 set to \"%2\".")
                          .arg(session->portName(), irChoiceName(choice)));
}

void runClockSet(CliContext &cx)
{
    const std::optional<QDateTime> at = timeFromArguments(cx.line());
    cx.requireConfirmable();
    const auto session = cx.openDevice();
    session->requireKind(deRX8);
    if (!deviceCapabilities(session->connection()).clockSet)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The clock of a receiver can be set from firmware 1.27 on (in the "
                                "1.x line); the receiver on %1 has %2.")
                             .arg(session->portName(), session->firmwareVersion()));
    cx.confirmOrStop(at ? tk::tr("Set the clock of the receiver on %1 to %2?")
                              .arg(session->portName(), at->toLocalTime().toString(Qt::ISODate))
                        : tk::tr("Set the clock of the receiver on %1 to the computer's time?")
                              .arg(session->portName()));
    // Taken after the question, so the time is not as old as the answer took.
    ClockFacts facts = at ? clockFactsAt(*at) : systemClockFacts();
    session->settings().setClockSource([facts] { return facts; });
    session->settings().sendDateTime();
    const QString shown = facts.localNow.toString(Qt::ISODate);
    if (cx.out().json())
        cx.out().document({{"port", jsonText(session->portName())},
                           {"time", jsonText(shown)},
                           {"value", deviceClockValue(facts, session->connection().versionMajor)}});
    else
        cx.out().note(
            tk::tr("Clock of the receiver on %1 set to %2.").arg(session->portName(), shown));
}

void runReset(CliContext &cx)
{
    cx.requireConfirmable();
    const auto session = cx.openDevice();
    if (session->device() != deTX8 && session->device() != deRX8)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("Only transmitters and receivers have settings to reset; the "
                                "device on %1 is a %2.")
                             .arg(session->portName(), kindName(session->device())));
    if (!deviceCapabilities(session->connection()).settingsReset)
        throw CliFailure(ExitCode::Refused, firmwareRefusal(*session));
    // The core asks its own question (through cx) and sends nothing on any answer but yes.
    session->settings().resetDeviceSettings();
    session->settings().irChangeTimer.stop();
    if (!cx.lastAnswer())
        throw CliFailure(ExitCode::Refused, tk::tr("Cancelled. The device was not changed."));
    if (cx.out().json())
        cx.out().document({{"port", jsonText(session->portName())}, {"reset", true}});
    else
        cx.out().note(tk::tr("The settings of the %1 on %2 are reset.")
                          .arg(kindName(session->device()), session->portName()));
}
