/*
 * Builds each secondary window on its first request and records it in the main window's WindowSet,
 * which calls back here through its builder pointer. Windows that refer to one another are linked
 * whichever is built first. The flashing window is given any chooser and log view that already
 * exist, and a chooser or log view built later is handed to it. The firmware folder and web update
 * settings are read in the constructor, and the catalogue current then is kept for the flashing
 * window.
 */
#include "ui/program_windows.h"

#include "app/folders.h"
#include "app/translate.h"
#include "ui/firmware_chooser.h"
#include "ui/firmware_coordinator.h"
#include "ui/firmware_news_window.h"
#include "ui/flash_log_view.h"
#include "ui/flashing_window.h"
#include "ui/main_window.h"
#include "ui/self_update_window.h"
#include "ui/transfer_window.h"

#include <QScopeGuard>

ProgramWindows::ProgramWindows(MainWindow &mainWindow)
    : m_main(mainWindow), m_set(mainWindow.windows()), m_startCatalogue(tk::catalogue()),
      m_firmwareFolder(firmwareUpdatesFolder()),
      m_webUpdateSettings(
          std::make_unique<WebUpdateSettings>(WebUpdateSettings::forProgram(mainWindow.config())))
{
    // The destructor clears this again, so the set never calls a builder that has gone.
    m_set.builder = this;
}

ProgramWindows::~ProgramWindows()
{
    m_set.builder = nullptr;
}

TransferWindow &ProgramWindows::transferWindow()
{
    if (!m_transferWindow) {
        m_transferWindow = std::make_unique<TransferWindow>(&m_main);
        m_set.builtTransferWindow = m_transferWindow.get();
    }
    return *m_transferWindow;
}

FlashingWindow &ProgramWindows::flashingWindow()
{
    if (!m_flashingWindow) {
        // The window is built under the catalogue kept at construction; the guard puts the current
        // one back even if construction throws.
        const std::shared_ptr<const tk::Catalogue> now = tk::catalogue();
        tk::setCatalogue(m_startCatalogue);
        const auto restore = qScopeGuard([&now] { tk::setCatalogue(now); });
        m_flashingWindow =
            std::make_unique<FlashingWindow>(m_main.firmware().flashingHooks(), m_main.config(),
                                             m_firmwareFolder, m_main.dialogs(), &m_main);
        m_set.builtFlashingWindow = m_flashingWindow.get();
        // Either pointer may still be null; firmwareChooser and flashLogView fill it in when they
        // build later.
        m_flashingWindow->builtFirmwareChooser = m_firmwareChooser.get();
        m_flashingWindow->builtFlashLogView = m_flashLogView.get();
        // Lets the flashing window have the chooser built on demand through this object.
        m_flashingWindow->chooserSource = [this] { return &firmwareChooser(); };
    }
    return *m_flashingWindow;
}

FirmwareChooser &ProgramWindows::firmwareChooser()
{
    if (!m_firmwareChooser) {
        m_firmwareChooser = std::make_unique<FirmwareChooser>(m_main.config(), &m_main);
        m_set.builtFirmwareChooser = m_firmwareChooser.get();
        if (m_flashingWindow)
            m_flashingWindow->builtFirmwareChooser = m_firmwareChooser.get();
    }
    return *m_firmwareChooser;
}

SelfUpdateWindow &ProgramWindows::selfUpdateWindow()
{
    if (!m_selfUpdateWindow) {
        // The settings are moved out of the object m_webUpdateSettings holds; this happens only
        // once, since the window is built only once.
        m_selfUpdateWindow = std::make_unique<SelfUpdateWindow>(
            m_main.dialogs(), std::move(*m_webUpdateSettings), &m_main);
        m_set.builtSelfUpdateWindow = m_selfUpdateWindow.get();
    }
    return *m_selfUpdateWindow;
}

FlashLogView &ProgramWindows::flashLogView()
{
    if (!m_flashLogView) {
        m_flashLogView = std::make_unique<FlashLogView>(&m_main);
        m_set.builtFlashLogView = m_flashLogView.get();
        // The log the flashing window kept meanwhile.
        if (m_flashingWindow) {
            m_flashingWindow->builtFlashLogView = m_flashLogView.get();
            // Copies the monitor text the flashing window has gathered, so a log view built late
            // still shows the earlier output.
            m_flashLogView->setLog(m_flashingWindow->sequence().report().monitorText());
        }
    }
    return *m_flashLogView;
}

FirmwareNewsWindow &ProgramWindows::firmwareNewsWindow()
{
    if (!m_firmwareNewsWindow) {
        m_firmwareNewsWindow = std::make_unique<FirmwareNewsWindow>(&m_main);
        // The title is taken from the firmware's news caption at build time.
        m_firmwareNewsWindow->setWindowTitle(m_main.firmware().newsCaption());
        m_set.builtFirmwareNewsWindow = m_firmwareNewsWindow.get();
    }
    return *m_firmwareNewsWindow;
}
