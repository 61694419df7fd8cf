/*
 * Turns SIGINT, SIGTERM and SIGHUP into event-loop calls through a self-pipe. The handler writes
 * the signal number as one byte into the write end of g_pipe. A QSocketNotifier on the read end
 * runs readSignal, which records the first signal and passes every signal to the callback. The
 * destructor restores the saved handlers before it closes the pipe. The pipe lives at file scope
 * because a signal handler cannot reach the object.
 */
#include "cli/stop_signals.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace
{

constexpr std::array<int, 3> kSignals{SIGINT, SIGTERM, SIGHUP};
// The self-pipe: the handler may only write(2).
int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    // Signal numbers fit in one byte, and readSignal reads the byte back as quint8, so SIGTERM
    // (15) comes back as 15.
    const char byte = char(signal);
    // The pipe is non-blocking, so a full pipe drops the byte instead of stalling the handler.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // When the pipe cannot be made, no notifier and no handlers are installed, and the destructor
    // sees the null m_notifier.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::readSignal);
    struct sigaction action {
    };
    action.sa_handler = ::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // m_previous[i] keeps the old action of kSignals[i], so the destructor can restore each signal
    // to its own action.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &m_previous[i]);
}

StopSignals::~StopSignals()
{
    if (!m_notifier)
        return;
    // Handlers are restored before the pipe closes, so a late signal never writes to a closed
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &m_previous[i], nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

QString StopSignals::name(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void StopSignals::readSignal()
{
    char byte = 0;
    // Drains every queued byte in one wake-up; the non-blocking read returns -1 once the pipe is
    // empty.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (!m_received)
            m_received = quint8(byte);
        if (m_onSignal)
            m_onSignal(quint8(byte));
    }
}
