// What a start-up probe prints once its window is on screen: one line with the peak
// resident memory in KiB, read by bench_ui_startup.
#pragma once

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <sys/resource.h>

inline int reportWhenShown(QWidget &window)
{
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(); // the first paint
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("shown maxrss_kib=%ld\n", usage.ru_maxrss);
    std::fflush(stdout);
    return 0;
}
