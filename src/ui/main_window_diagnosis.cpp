// MainWindow: when something does not work. The diagnostics (diagnostics.h) run from the
// ribbon and from the connection's failures.
#include "ui/main_window.h"

#include "ui/diagnostics.h"

#include <QAction>

void MainWindow::bindDiagnosis()
{
    // Diagnostics gets the services, this window as hooks and parent, and two callbacks it calls
    // when it needs them.
    m_diagnostics = std::make_unique<Diagnostics>(DiagnosticsSetup{
        *m_config, *m_port, *m_connection, *m_dialogs, *this, this,
        [this] {
            // An injected facts function, as a test gives, wins; otherwise the facts are read live
            // from the firmware updates folder, the configuration and the USB notifier.
            return m_systemFacts
                       ? m_systemFacts()
                       : SystemFacts::live(firmwareUpdatesFolder(), m_config.get(), m_usb);
        },
        [this] { return m_portList.currentIndex() >= 0 ? m_portList.currentText() : QString(); }});
    Diagnostics *diagnostics = m_diagnostics.get();
    connect(m_connection.get(), &DeviceConnection::openFailed, diagnostics,
            &Diagnostics::onPortOpenFailed);
    connect(m_connection.get(), &DeviceConnection::identificationFailed, diagnostics,
            &Diagnostics::onIdentificationFailed);
    connect(connectionCheckAction, &QAction::triggered, diagnostics, &Diagnostics::checkConnection);
    connect(protocolTraceAction, &QAction::triggered, diagnostics, &Diagnostics::showProtocolTrace);
    connect(supportInformationAction, &QAction::triggered, diagnostics,
            &Diagnostics::saveSupportInformation);
}

ProtocolTrace &MainWindow::protocolTrace() const
{
    // The trace lives in Diagnostics and goes when m_diagnostics is reset.
    return m_diagnostics->trace();
}
