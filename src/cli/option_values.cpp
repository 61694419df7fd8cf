#include "cli/option_values.h"

#include "app/translate.h"
#include "cli/cli_failure.h"

IrChoice irChoiceFromArguments(const CommandLine &line)
{
    const bool disable = line.isSet(QStringLiteral("disable"));
    if (disable == !line.arguments.isEmpty())
        throw CliFailure(ExitCode::Usage,
                         tk::tr("Give an infrared code from 1 to 4, or --disable."));
    if (disable)
        return IrChoice::Disabled;
    bool ok = false;
    const int code = line.arguments.first().toInt(&ok);
    if (!ok || code < 1 || code > 4)
        throw CliFailure(ExitCode::Usage,
                         tk::tr("The infrared code must be 1, 2, 3 or 4, not \"%1\".")
                             .arg(line.arguments.first()));
    return IrChoice(code);
}

std::optional<QDateTime> timeFromArguments(const CommandLine &line)
{
    if (!line.isSet(QStringLiteral("time")))
        return std::nullopt;
    const QDateTime time =
        QDateTime::fromString(line.value(QStringLiteral("time")), Qt::ISODateWithMs);
    if (!time.isValid())
        throw CliFailure(ExitCode::Usage,
                         tk::tr("\"%1\" is no ISO 8601 time such as 2026-03-29T02:30:00.")
                             .arg(line.value(QStringLiteral("time"))));
    return time;
}
