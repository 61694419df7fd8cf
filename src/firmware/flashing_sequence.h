// The firmware update of the flashing window: sends the device into its boot loader, waits
// for the boot loader, runs the flasher to write the application and, when due, the EEPROM
// image, and starts the new application. The window mirrors the state kept here (its two
// labels, the progress bar, the monitor log) and supplies the device through FlashingHooks.
//
// Preparation (each showing of the window): empty the log, "Waiting for device .", refill
// the catalogue for the device; explicit flashing asks the window to let the user choose an
// image; otherwise a newer image arms the start, one second later (the window's timer).
//
// The update (ActionStartUpdateExecute):
//   1. copy Controller and the device's version; nothing happens without a controller or
//      while the start is disabled; from here on the closing steps run however it ends;
//   2. the image H (chosen, or the newer one) and E = H with ".eep"; the EEPROM decision:
//      explicit + Flash_EEPROM + E exists, or MUST_Flash_EEPROM(H);
//   3. before the device is touched: an image must be chosen, H (and E when it will be
//      written) must be valid Intel HEX, and the flasher must answer --version;
//      otherwise TkError and nothing is sent;
//   4. progress timer on (10 ms, +10, up to 500); monitor shown when configured; log
//      "Waiting for device ."; send "*U"; "Flashing V01.35";
//   5. wait for Bootloader_Ready without a time limit: 1000 ms BusyWait, a "." on the
//      first log line, handle pending events, stop when aborted;
//   6. "Writing ROM.", H, the application write (events handled while it runs), 100 ms;
//   7. "Writing EEPROM." and the EEPROM write, when decided in step 2;
//   8. success test: every write that ran shows success in its own output (so the
//      EEPROM's " Success" cannot cover a failed application write); 3000 ms,
//      "Reset....", the start command (not waited for) - also after a failed write;
//   9. closing: start and close enabled again, progress timer off, "Update completed
//      successfully!" on success. Errors propagate after the closing steps.
// AbortUpdate ends the boot-loader wait within about a second; during a write it ends that
// flasher run only, and the update goes on with its next step.
#pragma once

#include "app/clock.h"
#include "device/device_types.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/flasher.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>

class QEventLoop;
class QProcess;

// What the update needs from the main window.
class FlashingHooks
{
public:
    virtual ~FlashingHooks() = default;
    // The main window's Controller, Device and version, read when an update starts.
    virtual TController controller() const = 0;
    virtual DeviceVersion device() const = 0;
    // WriteLastCommandToPort(port, "*U"); throws TkError when the port is closed.
    virtual void sendUpdateCommand() = 0;
    // Shows the flash monitor window, not modally.
    virtual void showMonitor() {}
};

class FlashingSequence : public QObject
{
    Q_OBJECT

public:
    static constexpr int kProgressIntervalMs = 10;
    static constexpr int kProgressStep = 10;
    static constexpr int kProgressMax = 500;
    static constexpr std::uint32_t kBootloaderPollMs = 1000;
    static constexpr std::uint32_t kAfterWriteMs = 100;
    static constexpr std::uint32_t kBeforeStartMs = 3000;
    // How long a flasher asked to close may take before it is killed.
    static constexpr int kTerminateGraceMs = 1000;

    enum class Preparation {
        Idle,        // nothing to flash: the window waits
        Armed,       // start the update one second from now
        ChooseImage, // explicit flashing: show the chooser, then call setChosenImage()
    };

    FlashingSequence(FirmwareCatalogue &catalogue, FlashingHooks &hooks, QObject *parent = nullptr);
    ~FlashingSequence() override;

    // Set by USB discovery when a boot loader has arrived; cleared when an update starts.
    bool Bootloader_Ready = false;
    // Set by AbortUpdate; cleared when an update starts.
    bool StopUpdate = false;
    QTimer ProgressTimer;

    // The window's showing, without the chooser.
    Preparation prepare();
    // The image the user chose (full path; empty when nothing was chosen). True when the
    // update is armed.
    bool setChosenImage(const QString &path);
    void ActionStartUpdateExecute();
    void AbortUpdate();
    void ProgressTimerTimer();
    // Appends a piece of flasher output to the log, as a new line or to its last line.
    void flasherOutput(const QString &S, bool StartsOnNewLine);

    // "Attention!" and the request not to disconnect, for Label1.
    static QString warningText();

    bool startEnabled() const { return m_startEnabled; }
    bool running() const { return m_running; }
    // Whether the last update passed its success test.
    bool succeeded() const { return m_succeeded; }
    QString monitorText() const { return m_log.join(QLatin1Char('\n')); }
    const QString &processLabel() const { return m_processLabel; }
    const QString &filelabel() const { return m_filelabel; }
    int progress() const { return m_progress; }

    // The fixed waits block through this (BusyWait); tests may shorten them.
    using Wait = Clock::Wait;
    void setBusyWait(Wait wait) { m_busyWait = std::move(wait); }

Q_SIGNALS:
    void monitorTextChanged(const QString &text);
    void processLabelChanged(const QString &text);
    void filelabelChanged(const QString &text);
    void progressChanged(int value);
    void startEnabledChanged(bool enabled);
    // While an update runs the window keeps its close button disabled.
    void runningChanged(bool running);

private:
    struct Plan {
        TController controller = nocontroller;
        DeviceVersion device;
        QString image;  // H
        QString eeprom; // E
        bool writeEeprom = false;
    };
    struct RunResult {
        QString output;
        int exitCode = -1;
    };

    std::optional<Plan> plan(TController controller, const DeviceVersion &device) const;
    void checkBeforeLeavingApplication(const Plan &plan) const;
    void runUpdate(const Plan &plan, const Flasher &flasher);
    bool waitForBootloader();
    // Runs the step's flasher runs; true when all of them worked (0.7: " Success" in the
    // run's own output).
    bool write(const Flasher &flasher, FlasherStep step, const Plan &plan);
    RunResult runFlasher(const FlasherCommand &command, bool wait);
    void closingSteps();

    void setStartEnabled(bool enabled);
    void setRunning(bool running);
    void setProcessLabel(const QString &text);
    void setFilelabel(const QString &text);
    void setProgress(int value);
    void clearLog();
    void appendLine(const QString &line);
    void appendStatusLine(const QString &line); // appended and shown in ProcessLabel
    void appendToFirstLine(const QString &text);
    void logChanged();

    FirmwareCatalogue &m_catalogue;
    FlashingHooks &m_hooks;
    Wait m_busyWait;
    QString m_chosenImage;
    QStringList m_log;
    QString m_processLabel;
    QString m_filelabel;
    int m_progress = 0;
    bool m_startEnabled = false;
    bool m_running = false;
    bool m_succeeded = false;
    QEventLoop *m_runLoop = nullptr;
    QProcess *m_runProcess = nullptr;
};
