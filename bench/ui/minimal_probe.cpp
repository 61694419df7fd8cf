// The yardstick: a Qt Widgets program that shows one empty window.
#include "probe_report.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(875, 595);
    return reportWhenShown(window);
}
