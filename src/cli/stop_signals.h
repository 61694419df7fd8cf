// SIGINT, SIGTERM and SIGHUP while a firmware update runs: instead of ending the program
// mid-write, each is handed to a handler on the event loop (through a self-pipe), which
// asks the update to stop at a safe point. The previous handlers come back when this
// object goes.
#pragma once

#include <QObject>
#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

class StopSignals : public QObject
{
public:
    explicit StopSignals(std::function<void(int signal)> onSignal, QObject *parent = nullptr);
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The signal that came, 0 when none did.
    int received() const { return m_received; }
    // The exit code of a program ended by signal: 128 + its number (130 for SIGINT).
    static int exitCodeFor(int signal) { return 128 + signal; }
    // "SIGINT", for messages.
    static QString name(int signal);

private:
    void readSignal();

    std::function<void(int)> m_onSignal;
    std::array<struct sigaction, 3> m_previous{};
    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
};
