// What a start-up probe prints once its window is on screen: one line with the peak
// resident memory in KiB and the moments its start passed (monotonic clock, ns), read by
// bench_ui_startup, which compares them with the moment it started the probe.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The moments of a start, each named by the step that ended there.
class StartPhases
{
public:
    void mark(const char *step)
    {
        if (!m_text.empty())
            m_text += ',';
        m_text.append(step).append(1, ':').append(std::to_string(monotonicNs()));
    }
    const std::string &text() const { return m_text; }

private:
    std::string m_text;
};

// Shows the window, waits for it to be exposed and painted, and prints the line.
inline int reportWhenShown(QWidget &window, StartPhases &phases)
{
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    phases.mark("show");
    QCoreApplication::processEvents(); // the first paint
    phases.mark("first paint");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown maxrss_kib=%ld phases=%s\n", usage.ru_maxrss, phases.text().c_str());
    std::fflush(stdout);
    return 0;
}
