// The command line of tkmobil-cli: global options, a command of one or two words, the
// command's own options and its arguments, in any order ("--" ends the options). The
// tables hold translated texts, so they are built once the language is bound.
#pragma once

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct OptionSpec {
    QString name;      // long name without its dashes: "port"
    QChar shortName;   // '\0' when there is none
    QString valueName; // empty for a flag
    QString description;
};

class CliContext;

struct CommandSpec {
    QStringList words; // {"list", "get"}
    QString arguments; // how the arguments read in the usage line: "FILE"
    int minArguments = 0;
    int maxArguments = 0;
    QString summary;
    QList<OptionSpec> options;
    // Changes the device: asks for confirmation, which --yes gives.
    bool changesDevice = false;
    std::function<void(CliContext &)> run;
};

struct CommandLine {
    const CommandSpec *command = nullptr; // none: only global options were given
    QStringList arguments;
    QHash<QString, QString> values; // by long name; a flag holds an empty text

    bool isSet(const QString &name) const { return values.contains(name); }
    QString value(const QString &name) const { return values.value(name); }
};

// Throws CliFailure (usage) for an unknown command or option, a missing value, a wrong
// number of arguments, or an option the command does not have.
CommandLine parseCommandLine(const QStringList &arguments, const QList<OptionSpec> &globals,
                             const QList<CommandSpec> &commands);

// The value following --name in arguments (or --name=value), read before any table exists
// (the language); empty when absent.
QString peekOptionValue(const QStringList &arguments, const QString &name);

// Whether the flag --name stands among the options of arguments (before any "--").
bool hasFlag(const QStringList &arguments, const QString &name);

QString programHelp(const QString &program, const QList<OptionSpec> &globals,
                    const QList<CommandSpec> &commands);
QString commandHelp(const QString &program, const CommandSpec &command,
                    const QList<OptionSpec> &globals);
