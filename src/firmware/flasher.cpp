/*
 * Finds and drives the external dfu-programmer. locateFlasher and Flasher::probe find the program
 * and read its version text before the device leaves its application. dialectFromVersionText sorts
 * that text into two dialects, and flasherCommand builds each step's arguments together with a
 * matching log line. FlasherOutputSplitter cuts streamed output into log pieces and remembers
 * across chunks whether the last chunk ended a line.
 */
#include "firmware/flasher.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/firmware_log.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace
{

const QString kFlasherName = QStringLiteral("dfu-programmer");

QStringList commandWords(FlasherStep step)
{
    switch (step) {
    case FlasherStep::WriteApplication:
        // The application and EEPROM writes differ only in their memory options; the start step
        // takes no file.
        return {"flash", "--force", "--suppress-bootloader-mem", "--suppress-validation"};
    case FlasherStep::WriteEeprom:
        return {"flash", "--force", "--eeprom", "--suppress-validation"};
    case FlasherStep::StartApplication:
        return {"launch", "--no-reset"};
    }
    // Reached only for a value outside the enum: no words.
    return {};
}

FlasherCommand command(const QString &program, const QString &target, const QStringList &words,
                       const QString &file)
{
    FlasherCommand c;
    c.program = program;
    // The target comes first, then the step's words, then the file, if any, last.
    c.arguments = QStringList{target} + words;
    // The display line quotes the program and the file for the log only; QProcess gets the
    // arguments unquoted.
    c.displayLine = QLatin1Char('"') + program + QLatin1Char('"') + QLatin1Char(' ') + target +
                    QLatin1Char(' ') + words.join(QLatin1Char(' '));
    // isNull, not isEmpty: a null file adds no argument, while an empty non-null string is still
    // passed as an empty argument.
    if (!file.isNull()) {
        c.arguments.append(file);
        c.displayLine += QStringLiteral(" \"") + file + QLatin1Char('"');
    }
    return c;
}

} // namespace

QString locateFlasher(const QString &configuredPath)
{
    if (!configuredPath.isEmpty()) {
        const QFileInfo configured(configuredPath);
        // A configured path must be absolute, a regular file and executable; otherwise the result
        // is empty without trying PATH, so probe can name the configured entry.
        return configured.isAbsolute() && configured.isFile() && configured.isExecutable()
                   ? configured.absoluteFilePath()
                   : QString();
    }
    // A relative entry of PATH is the current folder, which may be any folder.
    QStringList folders = qEnvironmentVariable("PATH").split(QLatin1Char(':'));
    // Empty entries are not absolute either: PATH=/usr/bin::bin keeps only /usr/bin.
    folders.removeIf([](const QString &folder) { return !QDir::isAbsolutePath(folder); });
    // findExecutable given an empty folder list would search the system PATH, so an empty list
    // yields empty instead.
    return folders.isEmpty() ? QString() : QStandardPaths::findExecutable(kFlasherName, folders);
}

QString ignoredFlasher(const QString &firmwareFolder)
{
    // firmwareFolder is expected to end with a separator. The file is only checked for existence,
    // so that it can be reported.
    const QFileInfo local(firmwareFolder + kFlasherName);
    return local.exists() ? local.absoluteFilePath() : QString();
}

FlasherDialect dialectFromVersionText(const QString &versionText)
{
    // The first number.number of the text decides: dfu-programmer 0.6.1 gives 0 and 6, so
    // Legacy06; 0.7.2 or 1.0 gives Current; text without a match also gives Current.
    static const QRegularExpression version(QStringLiteral("(\\d+)\\.(\\d+)"));
    const auto match = version.match(versionText);
    if (!match.hasMatch())
        return FlasherDialect::Current;
    const int major = match.captured(1).toInt();
    const int minor = match.captured(2).toInt();
    return (major == 0 && minor < 7) ? FlasherDialect::Legacy06 : FlasherDialect::Current;
}

FlasherCommand flasherCommand(const QString &program, FlasherStep step, const QString &target,
                              const QString &file)
{
    const QStringList words = commandWords(step);
    // The launch step never takes a file, whatever was passed.
    if (step == FlasherStep::StartApplication)
        return command(program, target, words, QString());
    // An empty path stays an argument of its own, so the flasher rejects it rather than
    // reading its image from standard input.
    return command(program, target, words, file.isNull() ? QStringLiteral("") : file);
}

bool currentOutputShowsSuccess(const QString &output)
{
    // A plain substring test; the leading space is part of the pattern.
    return output.contains(QStringLiteral(" Success"));
}

Flasher::Flasher(QString program, QString versionText)
    : m_program(std::move(program)), m_versionText(std::move(versionText)),
      m_dialect(dialectFromVersionText(m_versionText))
{
}

Flasher Flasher::probe(const QString &configuredPath)
{
    const QString program = locateFlasher(configuredPath);
    if (program.isEmpty() && !configuredPath.isEmpty())
        throw TkError(tk::tr("Config.ini names the flasher %1 (FlasherPath), but that is no "
                             "program that can be run. The device was not sent into its boot "
                             "loader.")
                          .arg(configuredPath));
    if (program.isEmpty())
        throw TkError(tk::tr("The flasher dfu-programmer is not installed, and Config.ini names "
                             "none (FlasherPath). The device was not sent into its boot "
                             "loader."));
    QProcess process;
    // Channels are merged so that the version text is read whichever stream it comes on.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("--version")});
    // 0.6 answers --version on standard error with exit code 1, so only the start and the
    // end count here, not the exit code.
    if (!process.waitForStarted(kVersionTimeoutMs) || !process.waitForFinished(kVersionTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit) {
        const QString reason = process.errorString();
        // The process is killed and waited for before throwing, so no child outlives the probe.
        process.kill();
        process.waitForFinished(kVersionTimeoutMs);
        throw TkError(tk::tr("The flasher %1 could not be started (%2). The device was not "
                             "sent into its boot loader.")
                          .arg(program, reason));
    }
    // After the process has finished, readAll returns the whole merged output, trimmed, such as
    // dfu-programmer 0.6.1.
    const QString versionText = QString::fromLocal8Bit(process.readAll()).trimmed();
    qCInfo(lcFirmware) << "flasher" << program << "answers" << versionText;
    return Flasher(program, versionText);
}

QList<FlasherOutputSplitter::Piece> FlasherOutputSplitter::split(QString chunk)
{
    // A bare carriage return just disappears, so text after it continues the same log line.
    chunk.remove(QLatin1Char('\r'));
    QList<Piece> pieces;
    if (chunk.isEmpty())
        return pieces;
    // Trace from a line start: "ab\ncd" gives (ab, new) and (cd, new); then "e\n" gives (e,
    // continues) and ends the line; then "\nf" gives an empty new line and (f, new).
    const QStringList segments = chunk.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString &segment = segments.at(i);
        const bool last = i == segments.size() - 1;
        if (i == 0) {
            // Text before the first line break continues the current line, unless a line
            // break ended the previous chunk; an empty first segment there is an empty line.
            if (!segment.isEmpty() || (!last && m_atLineStart))
                pieces.append({segment, m_atLineStart});
            m_atLineStart = false;
        } else if (last && segment.isEmpty()) {
            m_atLineStart = true;
        } else {
            pieces.append({segment, true});
        }
    }
    return pieces;
}
