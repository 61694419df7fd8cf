#include "ui/window_set.h"

#include "ui/firmware_chooser.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"

namespace
{
template <typename Window>
Window *built(QPointer<Window> &slot, WindowBuilder *builder, void (WindowBuilder::*build)())
{
    if (!slot && builder)
        (builder->*build)();
    return slot;
}
} // namespace

TransferWindow *WindowSet::transferWindow()
{
    return built(builtTransferWindow, builder, &WindowBuilder::buildTransferWindow);
}

FlashingWindow *WindowSet::flashingWindow()
{
    return built(builtFlashingWindow, builder, &WindowBuilder::buildFlashingWindow);
}

FirmwareChooser *WindowSet::firmwareChooser()
{
    return built(builtFirmwareChooser, builder, &WindowBuilder::buildFirmwareChooser);
}

SelfUpdateWindow *WindowSet::selfUpdateWindow()
{
    return built(builtSelfUpdateWindow, builder, &WindowBuilder::buildSelfUpdateWindow);
}

FlashLogView *WindowSet::flashLogView()
{
    return built(builtFlashLogView, builder, &WindowBuilder::buildFlashLogView);
}

FirmwareNewsWindow *WindowSet::firmwareNewsWindow()
{
    return built(builtFirmwareNewsWindow, builder, &WindowBuilder::buildFirmwareNewsWindow);
}
