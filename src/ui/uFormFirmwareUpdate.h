// The flashing window TFormFirmwareUpdate: a thin view of the firmware update that
// FlashingSequence runs. It carries the firmware catalogue (FirmwareFiles), prepares the
// update each time it is shown and starts it one second later (BeforeFlashTimer), shows
// the sequence's labels and progress, and keeps the flash monitor's log.
//
// Showing (FormShow): empty log, "Waiting for device .", the warning, catalogue refilled;
// explicit flashing asks the file chooser first; a chosen or newer image arms the start.
// While an update runs "&Close" gives way to "&Abort"; the close box aborts as well, and
// any close request (the user's, or USB discovery's when the device leaves for its boot
// loader) takes effect once the update has ended.
#pragma once

#include "firmware/firmware_catalogue.h"
#include "firmware/flashing_sequence.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class ConfigStore;
class DialogService;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class TFormFirmwareFiles;
class TFormMonitor;
class TMainform;

class TFormFirmwareUpdate : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kClientWidth = 510;
    static constexpr int kClientHeight = 292;
    static constexpr int kBeforeFlashMs = 1000;

    TFormFirmwareUpdate(FlashingHooks &hooks, ConfigStore &config, const QString &firmwareFolder,
                        DialogService &dialogs, QWidget *mainform = nullptr);
    // The program's window: the main window's device, port, folder and message boxes.
    explicit TFormFirmwareUpdate(TMainform &mainform);
    ~TFormFirmwareUpdate() override;

    // The windows created after this one that the update uses.
    QPointer<TFormFirmwareFiles> FormFirmwareFiles;
    QPointer<TFormMonitor> FormMonitor;

    FirmwareCatalogue &catalogue() { return m_catalogue; }
    const FirmwareCatalogue &catalogue() const { return m_catalogue; }
    FlashingSequence &sequence() { return m_sequence; }

    // USB discovery: a boot loader has arrived.
    void setBootloaderReady() { m_sequence.Bootloader_Ready = true; }
    // USB discovery's request to close: at once, or when the running update has ended.
    void closeWhenIdle();

    void FormShow();
    void BeforeFlashTimerTimer();
    void ActionStartUpdateExecute();
    void ClosebuttonClick();
    void AbortUpdate();

    QLabel *Label1 = nullptr;
    QLabel *Filelabel = nullptr;
    QLabel *ProcessLabel = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QPushButton *CloseButton = nullptr;
    QPushButton *AbortButton = nullptr;
    QAction *ActionStartUpdate = nullptr;
    QTimer BeforeFlashTimer;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public Q_SLOTS:
    // Escape does nothing while an update runs; abort is a deliberate act.
    void reject() override;

private:
    void buildControls();
    void bindSequence();
    void showRunning(bool running);
    void chooseImage();

    FlashingHooks &m_hooks;
    FirmwareCatalogue m_catalogue;
    FlashingSequence m_sequence;
    DialogService &m_dialogs;
    bool m_closePending = false;
};
