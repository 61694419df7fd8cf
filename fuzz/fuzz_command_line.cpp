// tkmobil-cli's command line: the arguments parsed against the program's own tables, then
// the option values the commands read (the infrared code, --time) and the help texts.
// Every outcome is a parsed line or a usage failure.
//
// Input: the arguments, separated by NUL bytes, as UTF-8.
#include "cli/cli_failure.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/option_values.h"

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QList<OptionSpec> globals = globalOptions();
    static const QList<CommandSpec> commands = commandTable();
    QStringList arguments;
    for (const QByteArray &argument :
         QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0'))
        arguments.append(QString::fromUtf8(argument));

    peekOptionValue(arguments, QStringLiteral("lang"));
    try {
        const CommandLine line = parseCommandLine(arguments, globals, commands);
        if (!line.command)
            return 0;
        commandHelp(QStringLiteral("tkmobil-cli"), *line.command, globals);
        const QString words = line.command->words.join(u' ');
        if (words == QLatin1String("ir set"))
            irChoiceFromArguments(line);
        if (line.isSet(QStringLiteral("time")))
            timeFromArguments(line);
    } catch (const CliFailure &) {
        // a usage error: the expected answer to a line the program cannot take
    }
    return 0;
}
