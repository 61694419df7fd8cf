/*
 * Keeps a protocol trace that listens to the serial port's frames for this object's lifetime,
 * writes to a rotating log in the logs folder and is shown in a window built on request.
 * Connection checks run either on request or after a failed port open or identification; each runs
 * under a busy cursor and reports through the dialog service. systemFacts wraps the window's facts
 * so that the port this program holds is answered from the current connection instead of being
 * opened a second time. The support file combines those facts, the configuration file's path and
 * the newest trace lines.
 */
#include "ui/diagnostics.h"

#include "app/app_settings.h"
#include "app/config_store.h"
#include "app/dialog_service.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "device/connection.h"
#include "device/usb_discovery.h"
#include "diag/connection_check.h"
#include "diag/protocol_trace.h"
#include "diag/rotating_log.h"
#include "diag/support_report.h"
#include "ui/protocol_trace_window.h"

#include <QDate>
#include <QFileDialog>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardPaths>

namespace
{
// The hourglass for a check that may wait for a silent device, until the scope ends.
auto busyCursor(UsbDiscoveryHooks &window)
{
    window.setBusyCursor(true);
    return qScopeGuard([&window] { window.setBusyCursor(false); });
}
} // namespace

Diagnostics::Diagnostics(DiagnosticsSetup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_trace(std::make_unique<ProtocolTrace>())
{
    // The configuration decides whether the trace records names in full or only their length.
    m_trace->setNames(traceNamesInFull(m_setup.config) ? TraceNames::InFull
                                                       : TraceNames::LengthOnly);
    m_trace->setLog(
        std::make_unique<RotatingLog>(logsFolder() + QLatin1String(ProtocolTrace::kLogFileName)));
    // The destructor removes this listener before m_trace is destroyed, so the port never calls
    // into a freed trace.
    m_setup.port.addFrameListener(m_trace.get());
}

Diagnostics::~Diagnostics()
{
    // m_traceWindow is a QPointer, null once the window has closed and deleted itself, so only a
    // window still open is deleted here.
    delete m_traceWindow;
    m_setup.port.removeFrameListener(m_trace.get());
}

SystemFacts Diagnostics::systemFacts() const
{
    SystemFacts facts = m_setup.facts();
    ComPort &port = m_setup.port;
    const DeviceConnection &connection = m_setup.connection;
    // The previous identify is captured by value, so the wrapper calls the original rather than
    // itself; port and connection are held by reference and must outlive the returned facts.
    facts.identify = [&port, &connection, identify = facts.identify](const QString &name) {
        // Only the port this program already holds is answered here: with an identified device it
        // answers from the connection, otherwise the port is closed so the check's own
        // identification can open it.
        if (port.connected() && port.portName() == name) {
            if (connection.deviceKind != deNone)
                return DeviceAnswer{true, {}, true, connection.deviceIdentification};
            port.close();
        }
        return identify(name);
    };
    return facts;
}

void Diagnostics::onPortOpenFailed(const QString &error)
{
    showConnectionProblem(m_setup.port.portName(), error);
}

void Diagnostics::onIdentificationFailed()
{
    const QString port = m_setup.port.portName();
    // Only a port known to carry a device gets the message; an unknown port that fails to identify
    // stays silent.
    if (isKnownDevicePort(systemFacts(), port))
        showConnectionProblem(port, tk::tr("The device on %1 does not answer.").arg(port));
}

void Diagnostics::showConnectionProblem(const QString &port, const QString &error)
{
    // The message's own event loop may see the next failure; one message at a time.
    if (m_checkingConnection)
        return;
    // The rollback restores false on every way out, so the next failure can show its message once
    // this one is dismissed.
    const QScopedValueRollback checking(m_checkingConnection, true);
    QString found;
    {
        // The busy cursor ends at the closing brace, before the message box opens, so the cursor
        // is normal while the user reads it.
        const auto busy = busyCursor(m_setup.busy);
        found = formatFailedChecks(runConnectionCheck(systemFacts(), port));
    }
    // Example: if no check fails, found is empty and only the error passed in is shown.
    const QString text =
        found.isEmpty()
            ? error
            : tk::tr("The device on %1 cannot be used. The connection check found:").arg(port) +
                  QStringLiteral("\n\n") + found;
    m_setup.dialogs.showMessage(MessageKind::Warning, text, mbOK);
}

void Diagnostics::checkConnection()
{
    // An empty string when no port is chosen; it is passed to the check as it is.
    const QString port = m_setup.chosenPort();
    QString report;
    {
        const auto busy = busyCursor(m_setup.busy);
        report = formatConnectionCheck(runConnectionCheck(systemFacts(), port));
    }
    m_setup.dialogs.showMessage(MessageKind::Information, report, mbOK);
}

void Diagnostics::showProtocolTrace()
{
    // Built once and reused; after the user closes it, WA_DeleteOnClose deletes it, the QPointer
    // turns null and the next call builds a new one.
    if (!m_traceWindow) {
        m_traceWindow = new ProtocolTraceWindow(*m_trace, m_setup.window);
        m_traceWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_traceWindow->show();
    m_traceWindow->raise();
    m_traceWindow->activateWindow();
}

void Diagnostics::saveSupportInformation()
{
    // The suggested name carries today's date in ISO form, in the user's documents folder.
    const QString suggested =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        QStringLiteral("/tkmobil-support-%1.txt").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path =
        QFileDialog::getSaveFileName(m_setup.window, tk::tr("Save support information"), suggested,
                                     tk::tr("Text files (*.txt)"));
    // An empty path means the save dialog was cancelled; nothing is written.
    if (path.isEmpty())
        return;
    {
        const auto busy = busyCursor(m_setup.busy);
        // One line goes to the heading, so heading plus trace lines come to at most
        // kSupportReportTraceLines.
        const QStringList trace = QStringList{ProtocolTrace::logHeading(m_trace->names())} +
                                  m_trace->lines(kSupportReportTraceLines - 1);
        writeSupportReport(path,
                           gatherSupportReport(systemFacts(), m_setup.config.filePath(), trace));
    }
    m_setup.dialogs.showMessage(MessageKind::Information,
                                tk::tr("The support information has been saved to %1. You can "
                                       "attach this file to an e-mail.")
                                    .arg(path),
                                mbOK);
}
