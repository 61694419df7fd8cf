// MainWindow: when something does not work. The protocol trace of the serial port, the
// connection check (by itself when a port cannot be opened or a known device does not
// answer, and from the ribbon) and the support information file.
#include "ui/main_window.h"

#include "app/app_settings.h"
#include "app/translate.h"
#include "diag/connection_check.h"
#include "diag/protocol_trace.h"
#include "diag/support_report.h"
#include "ui/protocol_trace_window.h"

#include <QAction>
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

void MainWindow::bindDiagnosis()
{
    m_trace = std::make_unique<ProtocolTrace>();
    m_trace->setNames(traceNamesInFull(*m_config) ? TraceNames::InFull : TraceNames::LengthOnly);
    m_trace->setLog(
        std::make_unique<RotatingLog>(logsFolder() + QLatin1String(ProtocolTrace::kLogFileName)));
    m_port->addFrameListener(m_trace.get());
    connect(m_connection.get(), &DeviceConnection::openFailed, this, &MainWindow::onPortOpenFailed);
    connect(m_connection.get(), &DeviceConnection::identificationFailed, this,
            &MainWindow::onIdentificationFailed);
    connect(connectionCheckAction, &QAction::triggered, this, &MainWindow::checkConnection);
    connect(protocolTraceAction, &QAction::triggered, this, &MainWindow::showProtocolTrace);
    connect(supportInformationAction, &QAction::triggered, this,
            &MainWindow::saveSupportInformation);
}

SystemFacts MainWindow::systemFacts() const
{
    SystemFacts facts = m_systemFacts
                            ? m_systemFacts()
                            : SystemFacts::live(firmwareUpdatesFolder(), m_config.get(), m_usb);
    // The port this window holds cannot be opened a second time: an identified device has
    // answered already; an unidentified one is let go for the check's own identification.
    facts.identify = [this, identify = facts.identify](const QString &port) {
        if (m_port->connected() && m_port->portName() == port) {
            if (m_connection->deviceKind != deNone)
                return DeviceAnswer{true, {}, true, m_connection->deviceIdentification};
            m_port->close();
        }
        return identify(port);
    };
    return facts;
}

void MainWindow::onPortOpenFailed(const QString &error)
{
    showConnectionProblem(m_port->portName(), error);
}

void MainWindow::onIdentificationFailed()
{
    const QString port = m_port->portName();
    if (isKnownDevicePort(systemFacts(), port))
        showConnectionProblem(port, tk::tr("The device on %1 does not answer.").arg(port));
}

void MainWindow::showConnectionProblem(const QString &port, const QString &error)
{
    // The message's own event loop may see the next failure; one message at a time.
    if (m_checkingConnection)
        return;
    const QScopedValueRollback checking(m_checkingConnection, true);
    QString found;
    {
        const auto busy = busyCursor(*this);
        found = formatFailedChecks(runConnectionCheck(systemFacts(), port));
    }
    const QString text =
        found.isEmpty()
            ? error
            : tk::tr("The device on %1 cannot be used. The connection check found:").arg(port) +
                  QStringLiteral("\n\n") + found;
    m_dialogs->showMessage(MessageKind::Warning, text, mbOK);
}

void MainWindow::checkConnection()
{
    const QString port = m_portList.currentIndex() >= 0 ? m_portList.currentText() : QString();
    QString report;
    {
        const auto busy = busyCursor(*this);
        report = formatConnectionCheck(runConnectionCheck(systemFacts(), port));
    }
    m_dialogs->showMessage(MessageKind::Information, report, mbOK);
}

void MainWindow::showProtocolTrace()
{
    if (!builtTraceWindow) {
        builtTraceWindow = new ProtocolTraceWindow(*m_trace, this);
        builtTraceWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    builtTraceWindow->show();
    builtTraceWindow->raise();
    builtTraceWindow->activateWindow();
}

void MainWindow::saveSupportInformation()
{
    const QString suggested =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
        QStringLiteral("/tkmobil-support-%1.txt").arg(QDate::currentDate().toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(this, tk::tr("Save support information"),
                                                      suggested, tk::tr("Text files (*.txt)"));
    if (path.isEmpty())
        return;
    {
        const auto busy = busyCursor(*this);
        const QStringList trace = QStringList{ProtocolTrace::logHeading(m_trace->names())} +
                                  m_trace->lines(kSupportReportTraceLines - 1);
        writeSupportReport(path, gatherSupportReport(systemFacts(), m_config->filePath(), trace));
    }
    m_dialogs->showMessage(MessageKind::Information,
                           tk::tr("The support information has been saved to %1. You can "
                                  "attach this file to an e-mail.")
                               .arg(path),
                           mbOK);
}
