#include "cli/cli_program.h"

#include "app/language.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "tk_version.h"

namespace
{

const QString kProgram = QStringLiteral("tkmobil-cli");
const QStringList kLanguages{QStringLiteral("de"), QStringLiteral("en")};

QString chosenLanguage(const QStringList &arguments)
{
    const QString given = peekOptionValue(arguments, QStringLiteral("lang")).toLower();
    return kLanguages.contains(given) ? given : environmentLanguage();
}

void applyGlobalOptions(const CommandLine &line, Output &out)
{
    if (line.isSet(QStringLiteral("lang")) &&
        !kLanguages.contains(line.value(QStringLiteral("lang")).toLower()))
        throw CliFailure(
            ExitCode::Usage,
            tk::tr("--lang takes de or en, not \"%1\".").arg(line.value(QStringLiteral("lang"))));
    out.setQuiet(line.isSet(QStringLiteral("quiet")));
    out.setVerbose(line.isSet(QStringLiteral("verbose")));
}

int fail(Output &out, ExitCode code, QString message, const Json &details = Json::object())
{
    if (code == ExitCode::Usage)
        message += u' ' + tk::tr("See \"%1 --help\".").arg(kProgram);
    out.error(message);
    if (out.json() && out.standardOutputWorks()) {
        Json document{{"error", message.toStdString()}};
        document.update(details);
        try {
            out.document(document, code);
        } catch (const CliFailure &failure) {
            out.error(failure.message());
        }
    }
    return int(code);
}

// The help and the version: text, or with --json a document.
void show(Output &out, const char *key, const QString &text)
{
    if (out.json())
        out.document({{key, jsonText(text)}});
    else
        out.data(out.localText(text));
}

} // namespace

QString environmentLanguage()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value.startsWith(QLatin1String("de")) ? QStringLiteral("de")
                                                         : QStringLiteral("en");
    }
    return QStringLiteral("en");
}

int runCli(const QStringList &arguments, const QString &programFolder)
{
    Output out;
    // Known before the command line is understood, so that its errors are documents too.
    out.setJson(hasFlag(arguments, QStringLiteral("json")));
    tk::bindLanguage(programFolder, chosenLanguage(arguments));
    const QList<OptionSpec> globals = globalOptions();
    const QList<CommandSpec> commands = commandTable();
    try {
        const CommandLine line = parseCommandLine(arguments, globals, commands);
        applyGlobalOptions(line, out);
        if (line.isSet(QStringLiteral("help"))) {
            show(out, "help",
                 line.command ? commandHelp(kProgram, *line.command, globals)
                              : programHelp(kProgram, globals, commands));
            return 0;
        }
        if (line.isSet(QStringLiteral("version"))) {
            show(out, "version", kProgram + u' ' + QStringLiteral(TK_VERSION_STRING) + u'\n');
            return 0;
        }
        if (!line.command)
            throw CliFailure(ExitCode::Usage, tk::tr("No command given."));
        CliContext cx(line, out);
        line.command->run(cx);
        return 0;
    } catch (const CliFailure &failure) {
        return fail(out, failure.code(), failure.message(), failure.details());
    } catch (const TkError &error) {
        return fail(out, ExitCode::DeviceError, error.message());
    } catch (const std::exception &error) {
        return fail(out, ExitCode::DeviceError, QString::fromLocal8Bit(error.what()));
    }
}
