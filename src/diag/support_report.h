// The support report: one plain-text file a user can attach to an e-mail. It says at its
// top what it holds, and holds exactly these sections:
//   program (version, build, Qt, system, flasher), Config.ini (keys and values), the data
//   folders and whether they are writable, the serial ports with their USB ids, the
//   connection check, the last 500 trace lines, and the last update's log.
// Nothing else of the computer goes in.
#pragma once

#include "diag/connection_check.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SupportReportInputs {
    QString configPath;
    QStringList dataFolders;
    QList<PresentSerialPort> serialPorts;
    FlasherFacts flasher;
    QList<PortDiagnosis> connectionCheck;
    QStringList traceLines;
    QString logsFolder; // the newest Update_*.log there is the last update's log
};

inline constexpr int kSupportReportTraceLines = 500;

// Everything from the running system: the configuration at configPath, the data folders,
// the serial ports, the flasher and the connection check through facts. traceLines are
// the trace's newest lines (the command line passes the trace log's tail).
SupportReportInputs gatherSupportReport(const SystemFacts &facts, const QString &configPath,
                                        const QStringList &traceLines);

// The Config.ini section from the file's bytes: section headers and key lines as they
// stand; comments and blank lines are left out.
QString configurationSectionText(const QByteArray &config);
// The section headings in the order the report has them.
QStringList supportReportSections();
QString supportReportText(const SupportReportInputs &inputs);
// Writes the report as a whole, mode 0600. Throws TkError (translated) when it cannot be
// written.
void writeSupportReport(const QString &path, const SupportReportInputs &inputs);
