// The flashing window FlashingWindow: a thin view of the firmware update that
// FlashingSequence runs. It carries the firmware catalogue (FirmwareFiles), prepares the
// update each time it is shown and starts it one second later (startDelayTimer), shows
// the sequence's labels and progress, and keeps the flash monitor's log.
//
// Showing (onShown): empty log, "Waiting for device .", the warning, catalogue refilled;
// explicit flashing asks the file chooser first; a chosen or newer image arms the start.
// A device found in its boot loader is written instead (finishInBootloader).
// While an update runs "&Close" gives way to "&Abort": it ends the wait for the boot loader
// at once; during a write it asks first, then stops the write between two transfers with
// the device safe in its boot loader (a writer that cannot stop is left to end, and the
// window says so). The close box does the same and closes once the update has ended. The
// progress bar is the present step's bytes done of its total; the banner's text and colour
// follow the phase. How the update ended stays on the window until the user closes it or
// retries: the device leaving or changing does not close it; a device left in its boot
// loader gets "&Retry".
#pragma once

#include "firmware/firmware_catalogue.h"
#include "firmware/flashing_sequence.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

class ConfigStore;
class DialogService;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class FirmwareChooser;
class FlashLogView;

class FlashingWindow : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 510;
    static constexpr int kClientHeight = 372;
    static constexpr int kButtonMinimumWidth = 89;
    static constexpr int kBeforeFlashMs = 1000;

    FlashingWindow(FlashingHooks &hooks, ConfigStore &config, const QString &firmwareFolder,
                   DialogService &dialogs, QWidget *mainWindow = nullptr);
    ~FlashingWindow() override;

    // The windows created after this one that the update uses. The file chooser, when not
    // set, is asked of chooserSource the first time explicit flashing needs it.
    QPointer<FirmwareChooser> builtFirmwareChooser;
    QPointer<FlashLogView> builtFlashLogView;
    std::function<FirmwareChooser *()> chooserSource;

    FirmwareCatalogue &catalogue() { return m_catalogue; }
    const FirmwareCatalogue &catalogue() const { return m_catalogue; }
    FlashingSequence &sequence() { return m_sequence; }

    // USB discovery's request to close: only a window that has not begun an update closes;
    // one that has keeps its outcome for the user.
    void closeWhenIdle();
    // Shows the window modally and writes a device found in its boot loader with image, as
    // the kind the user chose.
    // busPath: the boot loader's USB bus path, empty when unknown.
    void finishInBootloader(DeviceKind kind, const QString &image, Microcontroller controller,
                            const DeviceVersion &lastKnown, const QString &busPath = {});

    void onShown();
    void startAfterDelay();
    void startUpdate();
    void closeWindow();
    void abortUpdate();
    void retry();

    QLabel *bannerLabel = nullptr;
    QLabel *Filelabel = nullptr;
    QLabel *ProcessLabel = nullptr;
    QLabel *OutcomeLabel = nullptr;
    QProgressBar *flashProgress = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *AbortButton = nullptr;
    QPushButton *RetryButton = nullptr;
    QAction *startUpdateAction = nullptr;
    QTimer startDelayTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public Q_SLOTS:
    // Escape does nothing while an update runs; abort is a deliberate act.
    void reject() override;

private:
    void buildControls();
    // The design's size is the least: the outcome takes the room of a larger window.
    void arrangeControls();
    void bindSequence();
    void showPhase(FlashingSequence::Phase phase);
    void showBanner(FlashingSequence::Phase phase);
    // During a write: asks whether to stop it; true when the stop was asked for.
    bool stopWriteAfterAsking();
    void chooseImage();
    // Runs one part of the update and shows what it refused as the error report.
    void runReported(const std::function<void()> &part);

    struct Recovery {
        DeviceKind kind;
        QString image;
        Microcontroller controller;
        DeviceVersion lastKnown;
        QString busPath;
    };

    FlashingHooks &m_hooks;
    FirmwareCatalogue m_catalogue;
    FlashingSequence m_sequence;
    DialogService &m_dialogs;
    bool m_closePending = false;
    std::optional<Recovery> m_recovery;
};
