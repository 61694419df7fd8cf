// MainWindow: the program's own update, through the web update window.
#include "ui/main_window.h"

#include "ui/application.h"
#include "ui/self_update_window.h"

SelfUpdateWindow *MainWindow::selfUpdateWindow()
{
    // The window set builds the window on demand; without a window set the result stays null.
    if (!builtSelfUpdateWindow && m_windows)
        m_windows->selfUpdateWindow();
    return builtSelfUpdateWindow;
}

void MainWindow::checkForProgramUpdate()
{
    // With no window both entry points do nothing.
    if (SelfUpdateWindow *window = selfUpdateWindow())
        window->checkForProgramUpdate();
}

void MainWindow::showSelfUpdateWindow()
{
    if (SelfUpdateWindow *window = selfUpdateWindow())
        window->showForManualCheck();
}
