// The six windows after the main window (the list editor is the main window's own). The
// program acts as if they were created at start: what they read at creation is read at
// start, each is built the first time it is needed, translated in the language of that
// moment (the flashing window in the language of the start, which its window texts keep),
// and put into the main window's window set then. They go before the main window does.
#pragma once

#include "ui/window_set.h"

#include <QString>
#include <memory>

class MainWindow;
struct WebUpdateSettings;
namespace tk
{
class Catalogue;
}

class ProgramWindows : public WindowBuilder
{
public:
    explicit ProgramWindows(MainWindow &mainWindow);
    ~ProgramWindows() override;

    TransferWindow &transferWindow();
    FlashingWindow &flashingWindow();
    FirmwareChooser &firmwareChooser();
    SelfUpdateWindow &selfUpdateWindow();
    FlashLogView &flashLogView();
    FirmwareNewsWindow &firmwareNewsWindow();

    void buildTransferWindow() override { transferWindow(); }
    void buildFlashingWindow() override { flashingWindow(); }
    void buildFirmwareChooser() override { firmwareChooser(); }
    void buildSelfUpdateWindow() override { selfUpdateWindow(); }
    void buildFlashLogView() override { flashLogView(); }
    void buildFirmwareNewsWindow() override { firmwareNewsWindow(); }

private:
    MainWindow &m_main;
    WindowSet &m_set;
    std::shared_ptr<const tk::Catalogue> m_startCatalogue;
    QString m_firmwareFolder;
    std::unique_ptr<WebUpdateSettings> m_webUpdateSettings;
    std::unique_ptr<TransferWindow> m_transferWindow;
    std::unique_ptr<FlashingWindow> m_flashingWindow;
    std::unique_ptr<FirmwareChooser> m_firmwareChooser;
    std::unique_ptr<SelfUpdateWindow> m_selfUpdateWindow;
    std::unique_ptr<FlashLogView> m_flashLogView;
    std::unique_ptr<FirmwareNewsWindow> m_firmwareNewsWindow;
};
