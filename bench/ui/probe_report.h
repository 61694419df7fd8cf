// What a start-up probe prints once its window is on screen: one line with the peak
// resident memory in KiB and the moments its start passed (monotonic clock, ns), the last
// one its first frame, both as they were when that frame had been painted. bench_ui_startup
// compares them with the moment it started the probe.
#pragma once

#include <QCoreApplication>
#include <QWidget>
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
    void mark(const char *step) { markAt(step, monotonicNs()); }
    void markAt(const char *step, long long ns)
    {
        if (!m_text.empty())
            m_text += ',';
        m_text.append(step).append(1, ':').append(std::to_string(ns));
    }
    const std::string &text() const { return m_text; }

private:
    std::string m_text;
};

// Notes when a window's first frame has been painted. The first paint event any of its
// widgets receives belongs to that frame, which Qt paints in one go; an event posted then
// at high priority arrives once the frame is done, before what the program itself queued
// meanwhile (its own after-the-first-frame work, for one).
class FirstFrameWatch : public QObject
{
public:
    explicit FirstFrameWatch(QWidget &window) : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool painted() const { return m_paintedAt != 0; }
    long long paintedAt() const { return m_paintedAt; }
    long peakKibAtPaint() const { return m_peakKibAtPaint; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && !m_posted && widget &&
            widget->window() == &m_window) {
            m_posted = true;
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }
    void customEvent(QEvent *) override
    {
        m_paintedAt = monotonicNs();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        m_peakKibAtPaint = usage.ru_maxrss;
        QCoreApplication::instance()->removeEventFilter(this);
    }

private:
    QWidget &m_window;
    bool m_posted = false;
    long long m_paintedAt = 0;
    long m_peakKibAtPaint = 0;
};

// Shows the window, waits for its first frame, and prints the line.
inline int reportWhenShown(QWidget &window, StartPhases &phases)
{
    FirstFrameWatch frame(window);
    window.show();
    while (!frame.painted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    phases.markAt("shown and painted", frame.paintedAt());
    std::printf("shown maxrss_kib=%ld phases=%s\n", frame.peakKibAtPaint(), phases.text().c_str());
    std::fflush(stdout);
    return 0;
}
