/*
 * Builds the plain-text support report. gatherSupportReport collects the inputs once: the
 * configuration path, data folders, serial ports, flasher facts, a connection check and the newest
 * trace lines. supportReportText turns each input into a section body and pairs the bodies with
 * the headings of supportReportSections by position, after a preface that lists those headings.
 * writeSupportReport writes the whole text as a private file.
 */
#include "diag/support_report.h"

#include "app/folders.h"
#include "app/ini_file.h"
#include "app/private_files.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "diag/rotating_log.h"
#include "tk_version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace
{

// This order sets the order of the headings; the bodies in supportReportText are paired with them
// by index, so both lists must keep it.
enum Section { Program, Configuration, Folders, Ports, Check, Trace, UpdateLog };

QString heading(Section section)
{
    switch (section) {
    case Program:
        return tk::tr("Program");
    case Configuration:
        return tk::tr("Configuration (Config.ini)");
    case Folders:
        return tk::tr("Data folders");
    case Ports:
        return tk::tr("Serial ports");
    case Check:
        return tk::tr("Connection check");
    case Trace:
        // The heading names the same count that gatherSupportReport cuts the trace lines to.
        return tk::tr("Protocol trace (last %1 lines)").arg(kSupportReportTraceLines);
    case UpdateLog:
        return tk::tr("Last update's log");
    }
    return {};
}

QString programSection(const FlasherFacts &flasher)
{
    QStringList lines{
        tk::tr("Version: %1").arg(QStringLiteral(TK_VERSION_STRING)),
        tk::tr("Build: %1, %2").arg(QStringLiteral(TK_FILE_VERSION), QSysInfo::buildAbi()),
        tk::tr("Qt: %1").arg(QString::fromLatin1(qVersion())),
        tk::tr("System: %1, kernel %2")
            .arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion())};
    // When probing failed, the error takes the place of the version text; an empty program means
    // no flasher was located.
    lines.append(flasher.program.isEmpty()
                     ? tk::tr("Flasher: none found")
                     : tk::tr("Flasher: %1, %2")
                           .arg(flasher.program,
                                flasher.error.isEmpty() ? flasher.versionText : flasher.error));
    return lines.join(QLatin1Char('\n'));
}

// An unreadable configuration becomes a line naming its path, so the report is still written.
QString configurationSection(const QString &configPath)
{
    QFile file(configPath);
    if (!file.open(QIODevice::ReadOnly))
        return tk::tr("%1 cannot be read.").arg(configPath);
    return configurationSectionText(file.readAll());
}

QString foldersSection(const QStringList &folders)
{
    QStringList lines;
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        // A missing folder is reported as missing before its writability is asked.
        const QString state = !info.exists()      ? tk::tr("missing")
                              : info.isWritable() ? tk::tr("writable")
                                                  : tk::tr("not writable");
        lines.append(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(folder), state));
    }
    return lines.join(QLatin1Char('\n'));
}

QString portsSection(const QList<PresentSerialPort> &ports)
{
    if (ports.isEmpty())
        return tk::tr("none");
    QStringList lines;
    for (const PresentSerialPort &port : ports)
        lines.append(port.hardwareId.isEmpty()
                         ? port.name
                         : QStringLiteral("%1: %2").arg(port.name, port.hardwareId));
    return lines.join(QLatin1Char('\n'));
}

// QDir::Time sorts newest first, so the first match is the most recent Update_*.log; its name is
// put above its content.
QString lastUpdateLog(const QString &logsFolder)
{
    const QFileInfoList logs =
        QDir(logsFolder).entryInfoList({QStringLiteral("Update_*.log")}, QDir::Files, QDir::Time);
    if (logs.isEmpty())
        return tk::tr("none");
    QFile file(logs.first().filePath());
    if (!file.open(QIODevice::ReadOnly))
        return tk::tr("%1 cannot be read.").arg(logs.first().filePath());
    return logs.first().fileName() + QLatin1Char('\n') +
           QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace

QString configurationSectionText(const QByteArray &config)
{
    QStringList lines;
    // Each line is trimmed and decoded; "; note" and blank lines are dropped, while
    // "[Application]" and key lines are kept.
    for (const QByteArray &raw : config.split('\n')) {
        const QString line = IniFile::decode(raw.trimmed());
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

SupportReportInputs gatherSupportReport(const SystemFacts &facts, const QString &configPath,
                                        const QStringList &traceLines)
{
    SupportReportInputs inputs;
    inputs.configPath = configPath;
    inputs.logsFolder = logsFolder();
    // The configuration's own folder comes first, then the firmware, list and logs folders.
    inputs.dataFolders = {QFileInfo(configPath).absolutePath(), firmwareUpdatesFolder(),
                          transmitterListsFileFolder(), inputs.logsFolder};
    inputs.serialPorts = facts.serialPorts();
    inputs.flasher = facts.flasher();
    inputs.connectionCheck = runConnectionCheck(facts);
    // 1200 lines keep the last 500, from index 700; fewer lines are all kept.
    inputs.traceLines =
        traceLines.mid(std::max<qsizetype>(0, traceLines.size() - kSupportReportTraceLines));
    return inputs;
}

QStringList supportReportSections()
{
    QStringList result;
    for (Section s : {Program, Configuration, Folders, Ports, Check, Trace, UpdateLog})
        result.append(heading(s));
    return result;
}

QString supportReportText(const SupportReportInputs &inputs)
{
    // The bodies follow the Section order so that index i matches heading i.
    const QStringList bodies = {
        programSection(inputs.flasher),
        configurationSection(inputs.configPath),
        foldersSection(inputs.dataFolders),
        portsSection(inputs.serialPorts),
        formatConnectionCheck(inputs.connectionCheck),
        inputs.traceLines.isEmpty() ? tk::tr("none") : inputs.traceLines.join(QLatin1Char('\n')),
        lastUpdateLog(inputs.logsFolder),
    };
    const QStringList headings = supportReportSections();
    QString text = tk::tr("Tarvesk Mobil support information, written %1.")
                       .arg(QDateTime::currentDateTime().toString(Qt::ISODate)) +
                   QLatin1Char('\n') +
                   tk::tr("This file holds only the sections listed here, and nothing else of this "
                          "computer:") +
                   QLatin1Char('\n');
    for (const QString &h : headings)
        text += QStringLiteral("- ") + h + QLatin1Char('\n');
    // Each section is "== heading ==" followed by its body and a line feed.
    for (qsizetype i = 0; i < headings.size(); ++i)
        text += QStringLiteral("\n== %1 ==\n%2\n").arg(headings[i], bodies[i]);
    return text;
}

// The report is written through writeWholeFile with private access.
void writeSupportReport(const QString &path, const SupportReportInputs &inputs)
{
    // The report may quote the user's configuration: it is the user's own until sent.
    writeWholeFile(path, supportReportText(inputs).toUtf8(), FileAccess::Private);
}
