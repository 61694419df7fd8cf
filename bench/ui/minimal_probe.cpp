// The yardstick: a plain Qt Widgets program that shows a window with text in it, a label, a
// combo box and a button, at the main window's size. Text needs the fonts, as every real
// window does, so the program is compared with what any window with text costs.
#include "probe_report.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char **argv)
{
    StartPhases phases;
    phases.mark("main");
    QApplication app(argc, argv);
    phases.mark("application");
    QWidget window;
    window.resize(875, 595);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Port:"), &window));
    auto *ports = new QComboBox(&window);
    ports->addItems({QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1")});
    layout->addWidget(ports);
    layout->addWidget(new QPushButton(QStringLiteral("Update Device"), &window));
    layout->addStretch();
    phases.mark("main window");
    reportWhenShown(window, phases);
    return 0;
}
