// TMainform: handlers whose work belongs to modules that are not wired into the window yet.
// Each does nothing and says so; the module's developer moves it into its own umain_*.cpp.
#include "ui/umain.h"

#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(lcSeams, "tk.ui.seams")
} // namespace

// Web update: no program update check, no update window.
void TMainform::CheckAutoUpdate()
{
    qCInfo(lcSeams) << "program update check not wired yet";
}
void TMainform::showWebUpdateWindow()
{
    qCInfo(lcSeams) << "web update window not wired yet";
}
