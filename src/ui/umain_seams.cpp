// TMainform: handlers whose work belongs to modules that are not wired into the window yet.
// Each does nothing and says so; the module's developer moves it into its own umain_*.cpp.
#include "ui/umain.h"

#include <QLoggingCategory>

namespace
{
Q_LOGGING_CATEGORY(lcSeams, "tk.ui.seams")
} // namespace

// Firmware catalogue: no firmware files known, so no newer one.
int TMainform::FindNewUpdate() const
{
    return -1;
}
QString TMainform::firmwareFileName(int) const
{
    return {};
}
void TMainform::setFirmwareNewsCaption(const QString &) {}
bool TMainform::queryFirmwareCatalogue(TDeviceEnum)
{
    return FlashExplicit();
}
void TMainform::clearFirmwareFiles() {}
void TMainform::Action_FirmwareUpdateExecute()
{
    qCInfo(lcSeams) << "firmware flashing window not wired yet";
}
void TMainform::ActionNewFirmwareInfoExecute()
{
    qCInfo(lcSeams) << "firmware news window not wired yet";
}

// USB discovery and web update: no notifier, no start-up search, no update window.
void TMainform::createUsbNotifier() {}
void TMainform::StartupTimerTimer()
{
    StartupTimer.stop();
}
void TMainform::showWebUpdateWindow()
{
    qCInfo(lcSeams) << "web update window not wired yet";
}
