// The windows after the main window (transfer, flashing, firmware file chooser, self-update,
// flash monitor, firmware news), each as far as it is built. A builder (the program's
// ProgramWindows) builds a window the first time it is asked for and puts it here; without
// one, the set holds only the windows a caller puts in (a main window on its own, in tests).
// The set knows no main window: whoever needs a window is handed the set.
#pragma once

#include <QPointer>

class FirmwareChooser;
class FirmwareNewsWindow;
class FlashLogView;
class FlashingWindow;
class SelfUpdateWindow;
class TransferWindow;

class WindowBuilder
{
public:
    virtual ~WindowBuilder() = default;
    // Each builds its window where it is not yet and puts it into the set.
    virtual void buildTransferWindow() = 0;
    virtual void buildFlashingWindow() = 0;
    virtual void buildFirmwareChooser() = 0;
    virtual void buildSelfUpdateWindow() = 0;
    virtual void buildFlashLogView() = 0;
    virtual void buildFirmwareNewsWindow() = 0;
};

struct WindowSet {
    QPointer<TransferWindow> builtTransferWindow;
    QPointer<FlashingWindow> builtFlashingWindow;
    QPointer<FirmwareChooser> builtFirmwareChooser;
    QPointer<SelfUpdateWindow> builtSelfUpdateWindow;
    QPointer<FlashLogView> builtFlashLogView;
    QPointer<FirmwareNewsWindow> builtFirmwareNewsWindow;
    WindowBuilder *builder = nullptr;

    // The window, built where it is not yet; nullptr when it is not and nothing builds it.
    TransferWindow *transferWindow();
    FlashingWindow *flashingWindow();
    FirmwareChooser *firmwareChooser();
    SelfUpdateWindow *selfUpdateWindow();
    FlashLogView *flashLogView();
    FirmwareNewsWindow *firmwareNewsWindow();
};
