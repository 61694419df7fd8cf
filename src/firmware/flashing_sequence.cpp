/*
 * Drives a firmware update from the armed Start button to the restarted device. startUpdate,
 * recover and retry each run inside runGuarded. runGuarded disables Start, sends a TkError to
 * Refused while the device is untouched or to Stranded once it has left its application, saves the
 * log, and rethrows. Everything the writer needs is checked before the update command. The
 * sequence then waits for the boot loader and writes the image and EEPROM. Only after a complete
 * write does it start the application and match the version the device then reports. The phase
 * drives running and abortAvailable. Boot loader arrival, departure and identification come in
 * from outside through their own methods.
 */
#include "firmware/flashing_sequence.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "firmware/bootloader_access.h"
#include "firmware/flash_plan.h"
#include "firmware/intel_hex.h"
#include "firmware/writer_choice.h"

#include "firmware/bootloader/bootloader_client.h"
#include "firmware/bootloader_recovery.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <utility>

namespace
{

QString notSentText()
{
    return tk::tr("The device was not sent into its boot loader.");
}

// A wait that keeps the window responsive.
void waitHandlingEvents(std::uint32_t ms)
{
    // A nested event loop, so slots such as bootloaderArrived or abortUpdate can run during the
    // wait.
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

// The wait, writer creation and access check are held as function members and always called
// through them. The writer factory ignores its folder argument and builds the writer from the
// catalogue's flasher settings.
FlashingSequence::FlashingSequence(FirmwareCatalogue &catalogue, FlashingHooks &hooks,
                                   QObject *parent)
    : QObject(parent), m_catalogue(catalogue), m_hooks(hooks), m_busyWait(waitHandlingEvents),
      m_writerFactory([&catalogue](const QString &) {
          return makeFirmwareWriter(catalogue.flasherSetting(), catalogue.flasherPath());
      }),
      m_accessCheck([] { return BootloaderAccess::reachable(); })
{
}

FlashingSequence::~FlashingSequence() = default;

FlashingSequence::Preparation FlashingSequence::prepare()
{
    // prepare returns ChooseImage when the explicit-flashing setting is on, Idle when there is no
    // newer firmware, and Armed otherwise, after showing the newer file as ready.
    m_report.clearLog();
    setPhase(Phase::Idle);
    m_report.setOutcome(QString());
    m_report.setProcessLabel(tk::tr("Waiting for device ."));
    const DeviceVersion device = m_hooks.device();
    m_catalogue.refill(device.deviceKind);
    const bool explicitFlashing = m_catalogue.flashExplicitSetting();
    // A negative index means the catalogue has no firmware newer than the device's.
    const int index = m_catalogue.newerFirmwareIndex(device);
    m_report.setStartEnabled(explicitFlashing || index >= 0);
    if (explicitFlashing)
        return Preparation::ChooseImage;
    if (index < 0)
        return Preparation::Idle;
    m_report.showReady(m_catalogue.FirmwareFiles.at(index));
    return Preparation::Armed;
}

bool FlashingSequence::setChosenImage(const QString &path)
{
    m_chosenImage = path;
    // An empty path, as when the user chose no file, is still stored, and the method returns
    // false.
    if (path.isEmpty()) {
        m_report.setFilelabel(tk::tr("No firmware file was selected."));
        return false;
    }
    m_report.showReady(QFileInfo(path).fileName());
    return true;
}

void FlashingSequence::setGivenImage(const QString &path, bool eeprom)
{
    // The given image enables Start whether or not the catalogue has newer firmware.
    m_givenImage = GivenImage{path, eeprom};
    m_report.showReady(QFileInfo(path).fileName());
    m_report.setStartEnabled(true);
}

void FlashingSequence::startUpdate()
{
    // The identified controller only decides what is checked before "*U"; the flash target
    // is the boot loader's own.
    const Microcontroller controller = m_hooks.controller();
    // Returns silently when no controller is identified, Start is disabled or a run is under way.
    if (controller == nocontroller || !m_report.startEnabled() || running())
        return;
    runGuarded([&] {
        // False until the update command is sent, so an error before that ends as Refused with the
        // device untouched.
        m_deviceLeftApplication = false;
        const auto p = planUpdate(m_catalogue, m_hooks.device(), m_givenImage, m_chosenImage);
        // With no plan nothing happens, though runGuarded still re-enables Start and saves the
        // log.
        if (!p)
            return;
        // These checks throw before the device is touched, with the not-sent sentence appended to
        // the message.
        checkBeforeTouchingTheDevice(*p, controller, QLatin1Char(' ') + notSentText());
        beginRun(*p, false);
        // Forgets any earlier boot loader arrival, so only one that follows this update command
        // counts.
        m_bootloader.forget();
        m_report.appendStatusLine(tk::tr("Waiting for device ."));
        m_hooks.sendUpdateCommand();
        // From here on any TkError strands the device instead of refusing the update.
        m_deviceLeftApplication = true;
        setPhase(Phase::WaitingForBootloader);
        // Saved before the wait, so the log holds the plan even if the wait ends the run.
        m_report.saveUpdateLog();
        // On any other end, waitForBootloader has already set Aborted and the outcome.
        if (waitForBootloader(true))
            writeAndStart();
    });
}

void FlashingSequence::recover(DeviceKind kind, const QString &image, Microcontroller controller,
                               const DeviceVersion &lastKnown, const QString &busPath)
{
    if (running())
        return;
    runGuarded([&] {
        // The device is already in its boot loader, so the last known version is used with the
        // given kind.
        DeviceVersion device = lastKnown;
        device.deviceKind = kind;
        m_deviceLeftApplication = false;
        const FlashPlan p = planForImage(m_catalogue, image, device, m_givenImage);
        // No suffix is added: the device is not in its application, so there is nothing to leave
        // untouched.
        checkBeforeTouchingTheDevice(p, controller, QString());
        beginRun(p, true);
        // Set after the checks and before the write, so the checks still refuse and later failures
        // strand.
        m_deviceLeftApplication = true;
        // Records the boot loader as present, so writeAndStart goes ahead without waiting.
        m_bootloader.arrived(controller, busPath);
        writeAndStart();
    });
}

void FlashingSequence::retry()
{
    // Retry reuses the previous plan and writer without checking them again, so both must exist.
    if (!retryAvailable() || !m_plan || !m_writer)
        return;
    runGuarded([&] {
        startRun();
        // Waits only when no boot loader is present, and then without the application check,
        // because the device has already left its application.
        if (!m_bootloader.ready()) {
            m_report.appendStatusLine(tk::tr("Waiting for device ."));
            setPhase(Phase::WaitingForBootloader);
            if (!waitForBootloader(false))
                return;
        }
        writeAndStart();
    });
}

void FlashingSequence::checkBeforeTouchingTheDevice(const FlashPlan &plan,
                                                    Microcontroller controller,
                                                    const QString &untouched)
{
    // Once the device has left its application only the writer can bring it back, so
    // everything the writer will need is checked while the device is still untouched.
    requireIntelHexFile(plan.image);
    if (plan.writeEeprom)
        requireIntelHexFile(plan.eeprom);
    // A null target skips this check; fitsArrivedBootloader checks again against the boot loader
    // that actually arrives.
    if (const BootloaderTarget *target = largestTargetFor(plan.device.deviceKind, controller)) {
        const QString problem = fitProblem(*target, plan);
        if (!problem.isEmpty())
            throw TkError(tk::tr("The firmware cannot be written: %1.").arg(problem) + untouched);
    }
    // A new writer for each update. follow routes its output, steps and progress to the report.
    m_writer = m_writerFactory(m_catalogue.folder());
    m_report.follow(*m_writer);
    if (!m_accessCheck())
        throw TkError(BootloaderAccess::notReachableMessage() + untouched);
    // The warning is set only once every check has passed.
    m_report.setWarningFor(*m_writer);
}

void FlashingSequence::runGuarded(const std::function<void()> &part)
{
    m_report.setStartEnabled(false);
    m_awaitingIdentification = false;
    m_otherVersion = false;
    try {
        part();
    } catch (const TkError &error) {
        // The device's state decides the ending: stranded in its boot loader, or refused with the
        // device untouched.
        if (m_deviceLeftApplication) {
            strand(error.message());
        } else {
            setPhase(Phase::Refused);
            m_report.setOutcome(error.message());
        }
        finishRun();
        // Start is re-enabled and the log saved before the error goes on to the caller.
        throw;
    }
    finishRun();
}

void FlashingSequence::beginRun(const FlashPlan &plan, bool recovery)
{
    // The plan is kept for retry and for the version check after identification.
    m_plan = plan;
    m_report.openUpdateLog(plan, recovery, *m_writer);
    startRun();
    // Cleared after resetForRun, so the monitor shows only this run's lines.
    m_report.clearLog();
    m_report.setFilelabel(tk::tr("Flashing ") +
                          flashingDisplayForm(QFileInfo(plan.image).fileName()));
}

void FlashingSequence::startRun()
{
    // A stop request from an earlier run must not end this one.
    m_bootloader.clearStop();
    m_stoppedOnRequest = false;
    m_report.resetForRun();
    if (m_catalogue.showFlashMonitor())
        m_hooks.showMonitor();
}

void FlashingSequence::finishRun()
{
    m_report.setStartEnabled(true);
    m_report.saveUpdateLog();
}

bool FlashingSequence::waitForBootloader(bool afterUpdateCommand)
{
    std::function<bool()> applicationConnected;
    // After the update command, the wait also watches whether the application is still connected.
    // From retry the function stays empty.
    if (afterUpdateCommand)
        applicationConnected = [this] { return m_hooks.applicationConnected(); };
    const auto end = m_bootloader.wait(m_busyWait, m_report, applicationConnected);
    if (end == BootloaderWait::End::Arrived)
        return true;
    // Every end other than Arrived aborts the run, with that end's text as the outcome.
    setPhase(Phase::Aborted);
    m_report.setOutcome(BootloaderWait::endText(end));
    return false;
}

void FlashingSequence::writeAndStart()
{
    FlashPlan &p = *m_plan;
    // The plan is aimed at the boot loader that arrived, and its bus path is then passed to the
    // writer.
    m_bootloader.aim(p);
    m_writer->setBusPath(p.busPath);
    setPhase(Phase::Writing);
    m_report.setProgress(0);
    // On a mismatch, startOldApplication has already started the old firmware and set the outcome.
    if (!fitsArrivedBootloader(p))
        return;
    m_report.appendStatusLine(tk::tr("Writing ROM."));
    m_report.appendLine(p.image);
    if (p.writeEeprom)
        m_report.appendLine(p.eeprom);
    m_report.saveUpdateLog();
    // The device is started only on a complete image: a half-written application may never
    // reach its boot loader again.
    if (!m_writer->writeFirmware(p.controller, p.image, p.writeEeprom ? p.eeprom : QString())) {
        // A requested stop gets its own text, as opposed to a failure.
        m_stoppedOnRequest = m_writer->lastStepStopped();
        m_report.appendEndedStep();
        strand(m_report.writeEndText(*m_writer, m_stoppedOnRequest));
        return;
    }
    // A fixed wait separates the write from the start command.
    m_busyWait(kBeforeStartMs);
    setPhase(Phase::Starting);
    m_report.appendStatusLine(tk::tr("Reset...."));
    // The device may be back and identified before the start command has ended.
    m_awaitingIdentification = true;
    // Only an identification that arrives during this start is kept.
    m_identified.reset();
    if (!m_writer->startApplication(p.controller)) {
        m_awaitingIdentification = false;
        strand(tk::tr("The firmware was written, but the device did not start. It stays in its "
                      "boot loader: choose Retry to write and start it again."));
        return;
    }
    // The bar is set full here because the start step reports no progress.
    m_report.setProgress(FlashingReport::kProgressMax);
    setPhase(Phase::Succeeded);
    m_report.showSucceeded();
    // An identification that came during Starting is replayed now that the phase is Succeeded;
    // exchange clears it so it is handled once.
    if (const auto identified = std::exchange(m_identified, std::nullopt))
        applicationIdentified(*identified);
}

bool FlashingSequence::fitsArrivedBootloader(const FlashPlan &plan)
{
    // The target is looked up by the arrived controller's name; an unknown name counts as fitting.
    const BootloaderTarget *target = bootloaderTargetNamed(controllerTargetName(plan.controller));
    if (!target)
        return true;
    const QString problem = fitProblem(*target, plan);
    if (problem.isEmpty())
        return true;
    startOldApplication(problem);
    return false;
}

void FlashingSequence::startOldApplication(const QString &why)
{
    m_report.appendLine(
        tk::tr("The firmware does not fit the boot loader that arrived: %1.").arg(why));
    m_report.appendStatusLine(tk::tr("Reset...."));
    setPhase(Phase::Starting);
    // The phase ends as Refused whether or not the start worked; the result only changes the
    // wording.
    const bool started = m_writer->startApplication(m_plan->controller);
    setPhase(Phase::Refused);
    m_report.showNotFitting(why, started);
}

void FlashingSequence::strand(const QString &why)
{
    setPhase(Phase::Stranded);
    m_report.showUnfinished(why);
}

void FlashingSequence::abortUpdate()
{
    // While writing, only an interruptible writer is stopped, and it first finishes the transfer
    // under way. The flasher writer is never interruptible, so this branch is skipped for it.
    if (m_phase == Phase::Writing && m_writer && m_writer->interruptible()) {
        m_report.appendLine(tk::tr("Stop requested: the transfer under way is finished first."));
        m_writer->interrupt();
        return;
    }
    // Outside writing, only a boot loader wait can be aborted.
    if (m_phase != Phase::WaitingForBootloader)
        return;
    m_bootloader.stop();
    m_report.appendLine(tk::tr("Aborted"));
    m_report.setProcessLabel(tk::tr("Aborted"));
}

void FlashingSequence::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    m_bootloader.arrived(controller, busPath);
    // A boot loader that arrives after an aborted wait strands the run, so Retry can write the
    // firmware.
    if (m_phase == Phase::Aborted && m_deviceLeftApplication)
        strand(tk::tr("The device has entered its boot loader all the same. Choose Retry to "
                      "write the firmware, so that the device can start again."));
}

void FlashingSequence::bootloaderLeft()
{
    m_bootloader.left();
}

bool FlashingSequence::expectsBootloader() const
{
    // Aborted counts only when the device had already left its application, because only then is a
    // boot loader due.
    return m_phase == Phase::WaitingForBootloader || m_phase == Phase::Stranded ||
           (m_phase == Phase::Aborted && m_deviceLeftApplication);
}

void FlashingSequence::applicationIdentified(const DeviceVersion &device)
{
    // Identifications outside a start are ignored.
    if (!m_awaitingIdentification)
        return;
    // During Starting it is stored; writeAndStart replays it after the start command succeeds.
    if (m_phase == Phase::Starting) {
        m_identified = device;
        return;
    }
    // Cleared, so only the first identification after a start is used.
    m_awaitingIdentification = false;
    if (m_phase != Phase::Succeeded)
        return;
    m_otherVersion = m_report.showReportedVersion(device, m_plan->image);
    m_report.saveUpdateLog();
}

bool FlashingSequence::running() const
{
    // Only the phases in which the device is being changed count as running.
    return m_phase == Phase::WaitingForBootloader || m_phase == Phase::Writing ||
           m_phase == Phase::Starting;
}

bool FlashingSequence::abortAvailable() const
{
    return m_phase == Phase::WaitingForBootloader ||
           (m_phase == Phase::Writing && m_writer && m_writer->interruptible());
}

void FlashingSequence::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    // runningChanged fires only when running() flips. Writing to Starting emits only phaseChanged;
    // Starting to Succeeded emits both.
    const bool wasRunning = running();
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
    if (wasRunning != running())
        Q_EMIT runningChanged(running());
}
