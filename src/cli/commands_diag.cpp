// doctor and support-report: the window's connection check and support information file,
// from the command line, on the same core functions.
#include "app/app_settings.h"
#include "app/config_store.h"
#include "app/folders.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "diag/connection_check.h"
#include "diag/protocol_trace.h"
#include "diag/support_report.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>

namespace
{

const char *checkKey(CheckId id)
{
    switch (id) {
    case CheckId::PortExists:
        return "port-exists";
    case CheckId::PortAccess:
        return "port-access";
    case CheckId::UdevRules:
        return "udev-rules";
    case CheckId::ModemManager:
        return "modem-manager";
    case CheckId::PortHolder:
        return "port-holder";
    case CheckId::BootloaderAccess:
        return "bootloader-access";
    case CheckId::Flasher:
        return "flasher";
    case CheckId::DeviceAnswers:
        return "device-answers";
    }
    return "";
}

const char *verdictKey(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Failed:
        return "failed";
    case Verdict::NotApplicable:
        return "not-applicable";
    }
    return "";
}

Json diagnosisDocument(const PortDiagnosis &diagnosis)
{
    Json checks = Json::array();
    for (const CheckResult &check : diagnosis.checks)
        checks.push_back({{"check", checkKey(check.id)},
                          {"title", jsonText(checkTitle(check.id))},
                          {"verdict", verdictKey(check.verdict)},
                          {"detail", jsonText(check.detail)},
                          {"fix", jsonText(check.fix)}});
    return {{"port", diagnosis.port.isEmpty() ? Json(nullptr) : Json(jsonText(diagnosis.port))},
            {"checks", checks}};
}

// The facts as the window sees them: the devices on the simulated bus count as well.
SystemFacts systemFacts(CliContext &cx)
{
    const ConfigStore config;
    return SystemFacts::live(firmwareUpdatesFolder(), &config, &cx.finder().usb());
}

} // namespace

void runDoctor(CliContext &cx)
{
    const QList<PortDiagnosis> diagnoses =
        runConnectionCheck(systemFacts(cx), cx.line().value(QStringLiteral("port")));
    Json ports = Json::array();
    for (const PortDiagnosis &diagnosis : diagnoses)
        ports.push_back(diagnosisDocument(diagnosis));
    const bool failed = std::any_of(diagnoses.begin(), diagnoses.end(),
                                    [](const PortDiagnosis &d) { return d.failed(); });
    if (!cx.out().json())
        cx.out().line(formatConnectionCheck(diagnoses));
    // With --json the checks join the error document, so there is one document either way.
    if (failed)
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The connection check found a fault. Each failed check names "
                                "its fix."),
                         {{"ports", ports}});
    if (cx.out().json())
        cx.out().document({{"ports", ports}});
}

void runSupportReport(CliContext &cx)
{
    const QString given = cx.line().value(QStringLiteral("output"));
    const ConfigStore config;
    const SupportReportInputs inputs = gatherSupportReport(
        systemFacts(cx), config.filePath(),
        traceLogTail(logsFolder() + QLatin1String(ProtocolTrace::kLogFileName),
                     kSupportReportTraceLines,
                     traceNamesInFull(config) ? TraceNames::InFull : TraceNames::LengthOnly));
    const QByteArray report = supportReportText(inputs).toUtf8();
    if (isStandardStream(given)) {
        cx.out().data(report);
        return;
    }
    const QString path = QDir::current().absoluteFilePath(
        given.isEmpty()
            ? QStringLiteral("tkmobil-support-%1.txt")
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")))
            : given);
    cx.out().file(path, report, FileAccess::Private);
    if (cx.out().json())
        cx.out().document({{"file", jsonText(path)}});
    else
        cx.out().note(tk::tr("The support information has been saved to %1. You can attach this "
                             "file to an e-mail.")
                          .arg(path));
}
