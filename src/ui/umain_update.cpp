// TMainform: the program's own update, through the web update window.
#include "ui/umain.h"

#include "ui/Uwebupdate.h"
#include "ui/application.h"

TFormwebupdate *TMainform::webUpdateWindow()
{
    if (!Formwebupdate && m_windows)
        m_windows->formWebupdate();
    return Formwebupdate;
}

void TMainform::CheckAutoUpdate()
{
    if (TFormwebupdate *window = webUpdateWindow())
        window->CheckAutoUpdate();
}

void TMainform::showWebUpdateWindow()
{
    if (TFormwebupdate *window = webUpdateWindow())
        window->showForManualCheck();
}
