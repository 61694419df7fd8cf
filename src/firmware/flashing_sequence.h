// The firmware update: sends the device into its boot loader, waits for the boot loader,
// has the writer (firmware_writer.h) write the application and, when due, the EEPROM
// image, and starts the new application only when every write worked. The flashing window
// and any other front end mirror its report (flashing_report.h: labels, outcome, progress,
// log) and supply the device through FlashingHooks; nothing here is a widget.
//
// Preparation (each showing of the window): empty the log, "Waiting for device .", refill
// the catalogue for the device; explicit flashing asks the window to let the user choose an
// image; otherwise a newer image arms the start, one second later (the window's timer).
//
// The update (startUpdate):
//   1. nothing happens without a controller or while the start is disabled;
//   2. the image H (chosen, or the newer one) and E = H with ".eep"; the EEPROM decision:
//      explicit + Flash_EEPROM + E exists, or imageNeedsEeprom(H). A due EEPROM is the
//      only reason to write it: otherwise every EEPROM byte stays as it was;
//   3. before the device is touched (refused with TkError, nothing sent): an image must be
//      chosen; H (and E when due) valid Intel HEX that fits the largest controller the
//      device's boot loader can be; the writer Config.ini's Flasher chooses available; the
//      boot loader reachable (the udev rules installed, or root);
//   4. the update log is opened with the plan; monitor shown when configured; log
//      "Waiting for device ."; send "*U"; "Flashing V01.35";
//   5. wait for the boot loader without a time limit (bootloader_wait.h): a "." on the
//      first log line each BootloaderWait::kPollMs, handling events; Abort ends the wait. A
//      device whose application is still connected kLeavePolls polls after "*U" did not
//      take it: the wait ends (Aborted) and the outcome says so. The flash target is the
//      boot loader that arrived: its controller (its USB product id) and its USB bus path,
//      never the one identified before;
//   6. H and E are checked again against the controller that arrived; when they do not
//      fit, nothing is written and the old application, whose first page is untouched, is
//      started again (Refused, the outcome says why);
//   7. "Writing ROM.", H, the writer's plan (the built-in client's survives a cut at any
//      point: firmware_writer.h); progress is the present step's bytes done of its total.
//      abortUpdate during the write asks an interruptible writer to stop between two
//      transfers: the device stays in its boot loader with its first page blank (Stranded,
//      stoppedOnRequest);
//   8. only when the write worked: kBeforeStartMs (events handled), "Reset....", the start
//      command; then success ("Update completed successfully!"), completed by the version
//      the device reports once it has been identified again (applicationIdentified);
//   9. a failed write or start leaves the device in its boot loader (Stranded): the outcome
//      says what happened and what to do; Retry clears it and writes the same image again,
//      waiting for the boot loader first when it has gone.
// A device found in its boot loader (recover) goes through 3 (without the "*U" checks that
// concern the application), 6, 7 and 8.
// The outcome stays until the next run; the update log records the plan, each step and
// the step a failure or a stop ended.
#pragma once

#include "app/clock.h"
#include "device/device_types.h"
#include "firmware/bootloader_wait.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/firmware_writer.h"
#include "firmware/flash_plan.h"
#include "firmware/flashing_report.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// What the update needs from the main window.
class FlashingHooks
{
public:
    virtual ~FlashingHooks() = default;
    // The main window's controller, device kind and version, read when an update starts.
    virtual Microcontroller controller() const = 0;
    virtual DeviceVersion device() const = 0;
    // writeLastCommandToPort(port, "*U"); throws TkError when the port is closed.
    virtual void sendUpdateCommand() = 0;
    // Whether the device's application is connected on its serial port.
    virtual bool applicationConnected() const { return false; }
    // Shows the flash monitor window, not modally.
    virtual void showMonitor() {}
};

class FlashingSequence : public QObject
{
    Q_OBJECT

public:
    static constexpr std::uint32_t kBeforeStartMs = 3000;

    enum class Preparation {
        Idle,        // nothing to flash: the window waits
        Armed,       // start the update one second from now
        ChooseImage, // explicit flashing: show the chooser, then call setChosenImage()
    };

    enum class Phase {
        Idle,                 // nothing has run since the window was shown
        WaitingForBootloader, // "*U" sent (or Retry), the boot loader not there yet
        Writing,              // a write runs: an interruptible writer may be stopped
        Starting,             // the start command runs
        Succeeded,            // written and started
        Stranded,             // the device stays in its boot loader: Retry
        Aborted,              // the wait for the boot loader ended: by Abort, or the
                              // device did not leave its application
        Refused,              // nothing was written: refused before "*U", or the image does
                              // not fit the boot loader that arrived (its old application
                              // was started again)
    };

    using WriterFactory = std::function<std::unique_ptr<FirmwareWriter>(const QString &folder)>;

    FlashingSequence(FirmwareCatalogue &catalogue, FlashingHooks &hooks, QObject *parent = nullptr);
    ~FlashingSequence() override;

    // The window's showing, without the chooser.
    Preparation prepare();
    // The image the user chose (full path; empty when nothing was chosen). True when the
    // update is armed.
    bool setChosenImage(const QString &path);
    // An image given by its path (the command line's --image): written as explicit flashing
    // writes a chosen one, whatever Config.ini says, with the EEPROM image beside it when
    // eeprom is set. Arms the update.
    void setGivenImage(const QString &path, bool eeprom);
    void startUpdate();
    // A device found in its boot loader: writes the image for the kind the user chose and
    // starts it. lastKnown is the version the device had before, when known (else 0.0).
    // busPath: the boot loader's USB bus path, empty when it is the only one.
    void recover(DeviceKind kind, const QString &image, Microcontroller controller,
                 const DeviceVersion &lastKnown, const QString &busPath = {});
    // After a failed write or start: the same image again.
    void retry();
    // Ends the wait for the boot loader, or asks an interruptible write to stop between two
    // transfers; a write that cannot stop runs to its end.
    void abortUpdate();

    // USB discovery: a boot loader with this controller has arrived at this USB bus path
    // (empty when unknown), or it has gone.
    void bootloaderArrived(Microcontroller controller, const QString &busPath = {});
    void bootloaderLeft();
    // Whether an arriving boot loader belongs to this update (it waits for one, or left a
    // device in its boot loader).
    bool expectsBootloader() const;
    // The main window has identified a device: after a successful update, its version
    // completes the outcome.
    void applicationIdentified(const DeviceVersion &device);

    // What the update shows and records.
    const FlashingReport &report() const { return m_report; }
    // The boot loader that arrived, and the wait for it.
    const BootloaderWait &bootloader() const { return m_bootloader; }

    Phase phase() const { return m_phase; }
    bool running() const;
    bool abortAvailable() const;
    bool retryAvailable() const { return m_phase == Phase::Stranded; }
    // The last write ended because abortUpdate asked it to stop.
    bool stoppedOnRequest() const { return m_stoppedOnRequest; }
    // Whether a stop during the present write leaves the device safe in its boot loader.
    bool writeInterruptible() const { return m_writer && m_writer->interruptible(); }
    // The image being written, full path.
    QString imagePath() const { return m_plan ? m_plan->image : QString(); }
    // Whether the last update passed its success test.
    bool succeeded() const { return m_phase == Phase::Succeeded; }
    // The device came back after a success, with a version other than its image's.
    bool startedWithOtherVersion() const { return m_otherVersion; }

    // The fixed waits run through this; it handles events meanwhile unless replaced (tests
    // shorten them).
    using Wait = Clock::Wait;
    void setBusyWait(Wait wait) { m_busyWait = std::move(wait); }
    // Where the writer comes from; as Config.ini's Flasher chooses (writer_choice.h) unless
    // replaced.
    void setWriterFactory(WriterFactory factory) { m_writerFactory = std::move(factory); }
    // Whether the boot loader will be reachable; the udev rules or root unless replaced.
    void setAccessCheck(std::function<bool()> check) { m_accessCheck = std::move(check); }
    // The folder of the update logs; the documents folder's Logs/ unless replaced.
    void setLogFolder(const QString &folder) { m_report.setLogFolder(folder); }

Q_SIGNALS:
    void phaseChanged(FlashingSequence::Phase phase);
    // While an update runs the window keeps its close button disabled.
    void runningChanged(bool running);

private:
    // The checks of step 3; throws TkError, its message followed by untouched. Leaves the
    // writer ready in m_writer.
    void checkBeforeTouchingTheDevice(const FlashPlan &plan, Microcontroller controller,
                                      const QString &untouched);
    // Runs one part of the update with the closing steps however it ends; a TkError
    // strands the device (or refuses, before "*U") and is passed on.
    void runGuarded(const std::function<void()> &part);
    // A new update of plan: its log opened, the run started, "Flashing V01.35".
    void beginRun(const FlashPlan &plan, bool recovery);
    // Monitor shown when configured, progress and outcome cleared; log saved at the end.
    void startRun();
    void finishRun();
    // afterUpdateCommand: "*U" was just sent, so a device still in its application did
    // not take it.
    bool waitForBootloader(bool afterUpdateCommand);
    void writeAndStart();
    // Whether the images fit the boot loader that arrived; when not, the old application
    // is started again and the outcome says why.
    bool fitsArrivedBootloader(const FlashPlan &plan);
    void startOldApplication(const QString &why);

    void setPhase(Phase phase);
    void strand(const QString &why);

    FirmwareCatalogue &m_catalogue;
    FlashingHooks &m_hooks;
    Wait m_busyWait;
    WriterFactory m_writerFactory;
    std::function<bool()> m_accessCheck;
    FlashingReport m_report;
    std::unique_ptr<FirmwareWriter> m_writer;
    std::optional<FlashPlan> m_plan;
    BootloaderWait m_bootloader;
    bool m_stoppedOnRequest = false;
    QString m_chosenImage;
    std::optional<GivenImage> m_givenImage;
    Phase m_phase = Phase::Idle;
    // "*U" sent, or a device found in its boot loader: a failure now strands it.
    bool m_deviceLeftApplication = false;
    bool m_awaitingIdentification = false;
    bool m_otherVersion = false;
    // Identified while the start command still ran.
    std::optional<DeviceVersion> m_identified;
};
