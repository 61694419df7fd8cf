// The program's own start up to its main window being shown: the application object, the
// single-instance check, the main window with its creation steps and the other seven windows,
// as runProgram creates them.
#include "probe_report.h"

#include "app/single_instance.h"
#include "ui/application.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

int main(int argc, char **argv)
{
    StartPhases phases;
    phases.mark("main");
    TkApplication app(argc, argv);
    phases.mark("application");
    SingleInstance instance(QCoreApplication::applicationFilePath());
    if (!instance.claim(SingleInstance::Listen::Later))
        return 1;
    phases.mark("single instance");
    MainWindowSetup setup;
    setup.watchAfterFirstFrame = true; // as runProgram
    MainWindow mainWindow(std::move(setup));
    QObject::connect(&mainWindow, &MainWindow::firstFramePainted, &instance,
                     &SingleInstance::listen);
    phases.mark("main window");
    ProgramWindows windows(mainWindow);
    phases.mark("other windows");
    return reportWhenShown(mainWindow, phases);
}
