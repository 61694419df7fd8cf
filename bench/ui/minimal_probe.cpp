// The yardstick: a Qt Widgets program that shows one empty window. Once its window is shown
// and its line printed, it measures on a second line what loading the font database costs,
// which an empty window never needs and any window with text does.
#include "probe_report.h"

#include <QApplication>
#include <QFontDatabase>

int main(int argc, char **argv)
{
    StartPhases phases;
    phases.mark("main");
    QApplication app(argc, argv);
    phases.mark("application");
    QWidget window;
    window.resize(875, 595);
    reportWhenShown(window, phases);
    const long long before = monotonicNs();
    QFontDatabase::families();
    std::printf("fontdb_ns=%lld\n", monotonicNs() - before);
    return 0;
}
