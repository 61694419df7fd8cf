#include "cli/command_line.h"

#include "app/translate.h"
#include "cli/cli_failure.h"

namespace
{

[[noreturn]] void usage(const QString &message)
{
    throw CliFailure(ExitCode::Usage, message);
}

const OptionSpec *findOption(const QList<const OptionSpec *> &options, const QString &token)
{
    for (const OptionSpec *option : options) {
        if (token.startsWith(QLatin1String("--"))
                ? token.mid(2) == option->name
                : token.size() == 2 && !option->shortName.isNull() &&
                      token.at(1) == option->shortName)
            return option;
    }
    return nullptr;
}

QList<const OptionSpec *> everyOption(const QList<OptionSpec> &globals,
                                      const QList<CommandSpec> &commands)
{
    QList<const OptionSpec *> all;
    for (const OptionSpec &option : globals)
        all.append(&option);
    for (const CommandSpec &command : commands) {
        for (const OptionSpec &option : command.options)
            all.append(&option);
    }
    return all;
}

// The command whose words begin the positional arguments, the longest match first.
const CommandSpec *findCommand(const QStringList &positional, const QList<CommandSpec> &commands)
{
    const CommandSpec *found = nullptr;
    for (const CommandSpec &command : commands) {
        if (positional.mid(0, command.words.size()) == command.words &&
            (!found || command.words.size() > found->words.size()))
            found = &command;
    }
    return found;
}

bool belongsTo(const OptionSpec *option, const QList<OptionSpec> &options)
{
    for (const OptionSpec &own : options) {
        if (own.name == option->name)
            return true;
    }
    return false;
}

QString optionLabel(const OptionSpec &option)
{
    QString label = option.shortName.isNull() ? QStringLiteral("    ")
                                              : QStringLiteral("-%1, ").arg(option.shortName);
    label += QStringLiteral("--") + option.name;
    if (!option.valueName.isEmpty())
        label += u' ' + option.valueName;
    return label;
}

QString optionTable(const QList<OptionSpec> &options)
{
    qsizetype width = 0;
    for (const OptionSpec &option : options)
        width = std::max(width, optionLabel(option).size());
    QString text;
    for (const OptionSpec &option : options)
        text += QStringLiteral("  %1  %2\n")
                    .arg(optionLabel(option).leftJustified(width), option.description);
    return text;
}

QString usageLine(const QString &program, const CommandSpec &command)
{
    QString line =
        program + u' ' + command.words.join(u' ') + QStringLiteral(" [") + tk::tr("OPTIONS") + u']';
    if (!command.arguments.isEmpty())
        line += u' ' + command.arguments;
    return line;
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments, const QList<OptionSpec> &globals,
                             const QList<CommandSpec> &commands)
{
    const QList<const OptionSpec *> known = everyOption(globals, commands);
    QStringList positional;
    QList<QPair<const OptionSpec *, QString>> given;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &token = arguments.at(i);
        if (optionsEnded || token == QLatin1String("-") || !token.startsWith(u'-')) {
            positional.append(token);
            continue;
        }
        if (token == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = token.startsWith(QLatin1String("--")) ? token.indexOf(u'=') : -1;
        const QString name = equals < 0 ? token : token.left(equals);
        const OptionSpec *option = findOption(known, name);
        if (!option)
            usage(tk::tr("Unknown option \"%1\".").arg(name));
        QString value;
        if (option->valueName.isEmpty()) {
            if (equals >= 0)
                usage(tk::tr("The option \"%1\" takes no value.").arg(name));
        } else if (equals >= 0) {
            value = token.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments.at(++i);
        } else {
            usage(tk::tr("The option \"%1\" needs a value (%2).").arg(name, option->valueName));
        }
        given.append({option, value});
    }

    CommandLine line;
    if (!positional.isEmpty()) {
        line.command = findCommand(positional, commands);
        if (!line.command)
            usage(tk::tr("Unknown command \"%1\".").arg(positional.join(u' ')));
        line.arguments = positional.mid(line.command->words.size());
    }
    for (const auto &[option, value] : given) {
        const bool allowed = belongsTo(option, globals) ||
                             (line.command && belongsTo(option, line.command->options));
        if (!allowed)
            usage(line.command ? tk::tr("The command \"%1\" has no option \"--%2\".")
                                     .arg(line.command->words.join(u' '), option->name)
                               : tk::tr("The option \"--%1\" needs a command.").arg(option->name));
        line.values.insert(option->name, value);
    }
    if (line.command && !line.isSet(QStringLiteral("help"))) {
        const auto count = line.arguments.size();
        if (count < line.command->minArguments)
            usage(tk::tr("The command \"%1\" needs %2.")
                      .arg(line.command->words.join(u' '), line.command->arguments));
        if (count > line.command->maxArguments)
            usage(tk::tr("Too many arguments for \"%1\": %2")
                      .arg(line.command->words.join(u' '),
                           line.arguments.mid(line.command->maxArguments).join(u' ')));
    }
    return line;
}

QString peekOptionValue(const QStringList &arguments, const QString &name)
{
    const QString option = QStringLiteral("--") + name;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--"))
            break;
        if (arguments.at(i) == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (arguments.at(i).startsWith(option + u'='))
            return arguments.at(i).mid(option.size() + 1);
    }
    return {};
}

bool hasFlag(const QStringList &arguments, const QString &name)
{
    const QString flag = QStringLiteral("--") + name;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == flag)
            return true;
    }
    return false;
}

QString programHelp(const QString &program, const QList<OptionSpec> &globals,
                    const QList<CommandSpec> &commands)
{
    QString text = tk::tr("Usage: %1 [OPTIONS] COMMAND [ARGUMENTS]").arg(program) + u'\n';
    text += tk::tr("Configures Tarvesk Mobil transmitters, receivers and repeaters over USB.") +
            QStringLiteral("\n\n") + tk::tr("Commands:") + u'\n';
    qsizetype width = 0;
    for (const CommandSpec &command : commands)
        width = std::max(width, command.words.join(u' ').size());
    for (const CommandSpec &command : commands)
        text += QStringLiteral("  %1  %2\n")
                    .arg(command.words.join(u' ').leftJustified(width), command.summary);
    text += u'\n' + tk::tr("Options:") + u'\n' + optionTable(globals) + u'\n';
    text += tk::tr("\"%1 COMMAND --help\" describes a command. The manual page tkmobil-cli(1) "
                   "lists the exit codes.")
                .arg(program) +
            u'\n';
    return text;
}

QString commandHelp(const QString &program, const CommandSpec &command,
                    const QList<OptionSpec> &globals)
{
    QString text =
        tk::tr("Usage: %1").arg(usageLine(program, command)) + u'\n' + command.summary + u'\n';
    if (!command.options.isEmpty())
        text += u'\n' + tk::tr("Options of the command:") + u'\n' + optionTable(command.options);
    text += u'\n' + tk::tr("Options:") + u'\n' + optionTable(globals);
    return text;
}
