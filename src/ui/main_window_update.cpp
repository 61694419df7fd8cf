// MainWindow: the program's own update, through the web update window.
#include "ui/main_window.h"

#include "ui/application.h"
#include "ui/self_update_window.h"

SelfUpdateWindow *MainWindow::webUpdateWindow()
{
    if (!builtSelfUpdateWindow && m_windows)
        m_windows->formWebupdate();
    return builtSelfUpdateWindow;
}

void MainWindow::CheckAutoUpdate()
{
    if (SelfUpdateWindow *window = webUpdateWindow())
        window->CheckAutoUpdate();
}

void MainWindow::showWebUpdateWindow()
{
    if (SelfUpdateWindow *window = webUpdateWindow())
        window->showForManualCheck();
}
