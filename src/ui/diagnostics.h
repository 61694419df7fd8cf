// When something does not work: the protocol trace of the serial port and its window, the
// connection check (by itself when a port cannot be opened or a known device does not
// answer, and from the ribbon) and the support information file. The main window owns it
// and runs its commands from the ribbon's actions.
#pragma once

#include "diag/system_facts.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class ComPort;
class ConfigStore;
class DeviceConnection;
class DialogService;
class ProtocolTrace;
class ProtocolTraceWindow;
class QWidget;
class UsbDiscoveryHooks;

// What the diagnostics use of the window.
struct DiagnosticsSetup {
    ConfigStore &config;
    ComPort &port;
    DeviceConnection &connection;
    DialogService &dialogs;
    UsbDiscoveryHooks &busy; // the busy cursor while a check may wait for a silent device
    QWidget *window;         // parent of the trace window and the file dialog
    // The facts of the system, before this window's port is taken into account.
    std::function<SystemFacts()> facts;
    // The port chosen in the port list; empty when none is.
    std::function<QString()> chosenPort;
};

class Diagnostics : public QObject
{
    Q_OBJECT

public:
    explicit Diagnostics(DiagnosticsSetup setup, QObject *parent = nullptr);
    // The trace stops listening to the port, and its window goes.
    ~Diagnostics() override;

    // Every frame of the serial port.
    ProtocolTrace &trace() const { return *m_trace; }
    // The system's facts; the port this window holds cannot be opened a second time, so an
    // identified device counts as answering and an unidentified one is let go for the
    // check's own identification.
    SystemFacts systemFacts() const;

    void checkConnection();
    void showProtocolTrace();
    void saveSupportInformation();
    void onPortOpenFailed(const QString &error);
    void onIdentificationFailed();

private:
    // Runs the connection check for the port and shows its failed checks with their fixes
    // in one message; the bare error when no check failed.
    void showConnectionProblem(const QString &port, const QString &error);

    DiagnosticsSetup m_setup;
    std::unique_ptr<ProtocolTrace> m_trace;
    QPointer<ProtocolTraceWindow> m_traceWindow;
    bool m_checkingConnection = false;
};
