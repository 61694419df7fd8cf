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
#include <utility>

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

// A window that notes when its first frame has been painted: the moment its first update
// request has been handled, before anything that request left queued has run.
template <typename Window> class FirstFrameProbe : public Window
{
public:
    template <typename... Args>
    explicit FirstFrameProbe(Args &&...args) : Window(std::forward<Args>(args)...)
    {
    }
    bool painted() const { return m_painted; }

protected:
    bool event(QEvent *event) override
    {
        const bool handled = Window::event(event);
        if (event->type() == QEvent::UpdateRequest)
            m_painted = true;
        return handled;
    }

private:
    bool m_painted = false;
};

// Shows the window, waits for it to be exposed, then for its first frame, and prints the
// line.
template <typename Window> int reportWhenShown(FirstFrameProbe<Window> &window, StartPhases &phases)
{
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    phases.mark("show");
    while (!window.painted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    phases.mark("first paint");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown maxrss_kib=%ld phases=%s\n", usage.ru_maxrss, phases.text().c_str());
    std::fflush(stdout);
    return 0;
}
