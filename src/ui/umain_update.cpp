// TMainform: the program's own update, through the web update window.
#include "ui/umain.h"

#include "ui/Uwebupdate.h"

void TMainform::CheckAutoUpdate()
{
    if (Formwebupdate)
        Formwebupdate->CheckAutoUpdate();
}

void TMainform::showWebUpdateWindow()
{
    if (Formwebupdate)
        Formwebupdate->showForManualCheck();
}
