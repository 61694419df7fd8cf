#include "firmware/flashing_sequence.h"

#include "app/folders.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "firmware/bootloader_access.h"
#include "firmware/flash_plan.h"
#include "firmware/intel_hex.h"
#include "firmware/writer_choice.h"

#include "firmware/bootloader/bootloader_client.h"
#include "firmware/bootloader_recovery.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>
#include <utility>

namespace
{

QString readyText(const QString &fileName)
{
    return tk::tr("Firmware ") + flashingDisplayForm(fileName) + QLatin1Char(' ') +
           tk::tr("ready for flashing");
}

// "1.35" for a device at V1.35, as the main window shows it.
QString reportedVersion(int major, int minor)
{
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// The version in an image's name, TX8_V01.35.hex -> "1.35"; empty when it has none.
QString imageVersion(const QString &image)
{
    static const QRegularExpression name(QStringLiteral("_V(\\d\\d).(\\d\\d)"));
    const auto match = name.match(QFileInfo(image).fileName());
    if (!match.hasMatch())
        return {};
    return reportedVersion(match.captured(1).toInt(), match.captured(2).toInt());
}

QString notSentText()
{
    return tk::tr("The device was not sent into its boot loader.");
}

// A wait that keeps the window responsive.
void waitHandlingEvents(std::uint32_t ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

FlashingSequence::FlashingSequence(FirmwareCatalogue &catalogue, FlashingHooks &hooks,
                                   QObject *parent)
    : QObject(parent), m_catalogue(catalogue), m_hooks(hooks), m_busyWait(waitHandlingEvents),
      m_writerFactory([&catalogue](const QString &) {
          return makeFirmwareWriter(catalogue.flasherSetting(), catalogue.flasherPath());
      }),
      m_accessCheck([] { return BootloaderAccess::reachable(); }), m_logFolder(updateLogsFolder()),
      m_processLabel(tk::tr("Waiting")), m_filelabel(QStringLiteral("      ")),
      m_warning(warningText())
{
}

FlashingSequence::~FlashingSequence() = default;

QString FlashingSequence::warningText()
{
    return tk::tr("Attention!\n\rPlease wait until the process is completed. Do not disconnect "
                  "the device.");
}

FlashingSequence::Preparation FlashingSequence::prepare()
{
    clearLog();
    setPhase(Phase::Idle);
    setOutcome(QString());
    setProcessLabel(tk::tr("Waiting for device ."));
    const DeviceVersion device = m_hooks.device();
    m_catalogue.refill(device.deviceKind);
    const bool explicitFlashing = m_catalogue.flashExplicitSetting();
    const int index = m_catalogue.newerFirmwareIndex(device);
    setStartEnabled(explicitFlashing || index >= 0);
    if (explicitFlashing)
        return Preparation::ChooseImage;
    if (index < 0)
        return Preparation::Idle;
    setFilelabel(readyText(m_catalogue.FirmwareFiles.at(index)));
    return Preparation::Armed;
}

bool FlashingSequence::setChosenImage(const QString &path)
{
    m_chosenImage = path;
    if (path.isEmpty()) {
        setFilelabel(tk::tr("No firmware file was selected."));
        return false;
    }
    setFilelabel(readyText(QFileInfo(path).fileName()));
    return true;
}

void FlashingSequence::setGivenImage(const QString &path, bool eeprom)
{
    m_givenImage = GivenImage{path, eeprom};
    setFilelabel(readyText(QFileInfo(path).fileName()));
    setStartEnabled(true);
}

void FlashingSequence::startUpdate()
{
    // The identified controller only decides what is checked before "*U"; the flash target
    // is the boot loader's own.
    const Microcontroller controller = m_hooks.controller();
    if (controller == nocontroller || !m_startEnabled || running())
        return;
    runGuarded([&] {
        m_deviceLeftApplication = false;
        const auto p = planUpdate(m_catalogue, m_hooks.device(), m_givenImage, m_chosenImage);
        if (!p)
            return;
        checkBeforeTouchingTheDevice(*p, controller, QLatin1Char(' ') + notSentText());
        beginRun(*p, false);
        bootloaderReady = false;
        m_bootloaderController = nocontroller;
        m_bootloaderBusPath.clear();
        appendStatusLine(tk::tr("Waiting for device ."));
        m_hooks.sendUpdateCommand();
        m_deviceLeftApplication = true;
        setPhase(Phase::WaitingForBootloader);
        saveUpdateLog();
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
        DeviceVersion device = lastKnown;
        device.deviceKind = kind;
        m_deviceLeftApplication = false;
        const FlashPlan p = planForImage(m_catalogue, image, device, m_givenImage);
        checkBeforeTouchingTheDevice(p, controller, QString());
        beginRun(p, true);
        m_deviceLeftApplication = true;
        bootloaderReady = true;
        m_bootloaderController = controller;
        m_bootloaderBusPath = busPath;
        writeAndStart();
    });
}

void FlashingSequence::retry()
{
    if (!retryAvailable() || !m_plan || !m_writer)
        return;
    runGuarded([&] {
        startRun();
        if (!bootloaderReady) {
            appendStatusLine(tk::tr("Waiting for device ."));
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
    if (const BootloaderTarget *target = largestTargetFor(plan.device.deviceKind, controller)) {
        const QString problem = fitProblem(*target, plan);
        if (!problem.isEmpty())
            throw TkError(tk::tr("The firmware cannot be written: %1.").arg(problem) + untouched);
    }
    m_writer = m_writerFactory(m_catalogue.folder());
    connectWriter();
    if (!m_accessCheck())
        throw TkError(BootloaderAccess::notReachableMessage() + untouched);
    m_warning = warningText();
    if (!m_writer->cutSafe())
        m_warning += QLatin1Char(' ') +
                     tk::tr("The external flasher cannot protect the device against a power cut "
                            "or an unplugged cable during the write.");
    Q_EMIT warningChanged(m_warning);
}

void FlashingSequence::openUpdateLog(const FlashPlan &plan, bool recovery)
{
    const QString version = recovery
                                ? QStringLiteral("found in its boot loader")
                                : QStringLiteral("V") + reportedVersion(plan.device.versionMajor,
                                                                        plan.device.versionMinor);
    m_updateLog.begin(
        m_logFolder, devicePrefix(plan.device.deviceKind),
        {QStringLiteral("Tarvesk Mobil firmware update"),
         QStringLiteral("Started: ") + QDateTime::currentDateTime().toString(Qt::ISODate),
         QStringLiteral("Device: ") + devicePrefix(plan.device.deviceKind) + QLatin1Char(' ') +
             version,
         QStringLiteral("Image: ") + plan.image,
         QStringLiteral("EEPROM: ") +
             (plan.writeEeprom ? plan.eeprom : QStringLiteral("not written, every byte kept")),
         QStringLiteral("Writer: ") + m_writer->description(),
         QStringLiteral("Plan: ") + planText(plan.writeEeprom, m_writer->cutSafe())});
}

void FlashingSequence::runGuarded(const std::function<void()> &part)
{
    setStartEnabled(false);
    m_awaitingIdentification = false;
    m_otherVersion = false;
    try {
        part();
    } catch (const TkError &error) {
        if (m_deviceLeftApplication) {
            strand(error.message());
        } else {
            setPhase(Phase::Refused);
            setOutcome(error.message());
        }
        finishRun();
        throw;
    }
    finishRun();
}

void FlashingSequence::beginRun(const FlashPlan &plan, bool recovery)
{
    m_plan = plan;
    openUpdateLog(plan, recovery);
    startRun();
    clearLog();
    setFilelabel(tk::tr("Flashing ") + flashingDisplayForm(QFileInfo(plan.image).fileName()));
}

void FlashingSequence::startRun()
{
    stopUpdate = false;
    m_stoppedOnRequest = false;
    m_currentStep.clear();
    setOutcome(QString());
    setProgress(0);
    if (m_catalogue.showFlashMonitor())
        m_hooks.showMonitor();
}

void FlashingSequence::finishRun()
{
    setStartEnabled(true);
    saveUpdateLog();
}

void FlashingSequence::connectWriter()
{
    connect(m_writer.get(), &FirmwareWriter::output, this, &FlashingSequence::flasherOutput);
    connect(m_writer.get(), &FirmwareWriter::stepStarted, this,
            &FlashingSequence::writerStepStarted);
    connect(m_writer.get(), &FirmwareWriter::progressed, this, &FlashingSequence::writerProgressed);
}

void FlashingSequence::writerStepStarted(const QString &step)
{
    m_currentStep = step;
    setProgress(0);
}

void FlashingSequence::writerProgressed(qint64 done, qint64 total)
{
    if (total > 0)
        setProgress(int(std::clamp<qint64>(done * kProgressMax / total, 0, kProgressMax)));
}

bool FlashingSequence::waitForBootloader(bool afterUpdateCommand)
{
    bool stayed = false;
    for (int polls = 1; !bootloaderReady; ++polls) {
        m_busyWait(kBootloaderPollMs);
        appendToFirstLine(QStringLiteral("."));
        QCoreApplication::processEvents();
        stayed = afterUpdateCommand && polls >= kLeavePolls && !bootloaderReady &&
                 m_hooks.applicationConnected();
        if (stopUpdate || stayed)
            break;
    }
    if (!stopUpdate && !stayed)
        return true;
    setPhase(Phase::Aborted);
    if (stayed)
        setOutcome(tk::tr("The device did not go into its boot loader: it still runs its "
                          "firmware, and nothing was written. Unplug the device, plug it in "
                          "again and start the update once more."));
    else
        setOutcome(tk::tr("The update was aborted before anything was written. If the device "
                          "enters its boot loader all the same, this window offers to finish "
                          "the update; otherwise unplug the device and plug it in again."));
    return false;
}

void FlashingSequence::writeAndStart()
{
    FlashPlan &p = *m_plan;
    if (m_bootloaderController != nocontroller)
        p.controller = m_bootloaderController;
    p.busPath = m_bootloaderBusPath;
    m_writer->setBusPath(p.busPath);
    setPhase(Phase::Writing);
    setProgress(0);
    if (!fitsArrivedBootloader(p))
        return;
    appendStatusLine(tk::tr("Writing ROM."));
    appendLine(p.image);
    if (p.writeEeprom)
        appendLine(p.eeprom);
    saveUpdateLog();
    // The device is started only on a complete image: a half-written application may never
    // reach its boot loader again.
    if (!m_writer->writeFirmware(p.controller, p.image, p.writeEeprom ? p.eeprom : QString())) {
        m_stoppedOnRequest = m_writer->lastStepStopped();
        if (!m_currentStep.isEmpty())
            appendLine(QStringLiteral("Ended during: ") + m_currentStep);
        strand(m_stoppedOnRequest ? stoppedText() : writeFailureText());
        return;
    }
    m_busyWait(kBeforeStartMs);
    setPhase(Phase::Starting);
    appendStatusLine(tk::tr("Reset...."));
    // The device may be back and identified before the start command has ended.
    m_awaitingIdentification = true;
    m_identified.reset();
    if (!m_writer->startApplication(p.controller)) {
        m_awaitingIdentification = false;
        strand(tk::tr("The firmware was written, but the device did not start. It stays in its "
                      "boot loader: choose Retry to write and start it again."));
        return;
    }
    setProgress(kProgressMax);
    setPhase(Phase::Succeeded);
    setFilelabel(tk::tr("Update completed successfully!"));
    setOutcome(tk::tr("Update completed successfully! The device restarts with its new firmware "
                      "and is identified again in a moment."));
    if (const auto identified = std::exchange(m_identified, std::nullopt))
        applicationIdentified(*identified);
}

bool FlashingSequence::fitsArrivedBootloader(const FlashPlan &plan)
{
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
    appendLine(tk::tr("The firmware does not fit the boot loader that arrived: %1.").arg(why));
    appendStatusLine(tk::tr("Reset...."));
    setPhase(Phase::Starting);
    const bool started = m_writer->startApplication(m_plan->controller);
    setPhase(Phase::Refused);
    setFilelabel(tk::tr("The update was not finished."));
    const QString written =
        tk::tr("The firmware does not fit the device's boot loader (%1), so nothing was written.")
            .arg(why);
    if (started)
        setOutcome(written + QLatin1Char(' ') +
                   tk::tr("The device starts its old firmware again. Choose the firmware image "
                          "that is made for this device."));
    else
        setOutcome(written + QLatin1Char(' ') +
                   tk::tr("Its old firmware is whole, but the device did not take the start "
                          "command: unplug it and plug it in again."));
}

QString FlashingSequence::stoppedText() const
{
    return tk::tr("The update was stopped before it was finished. The device stays in its boot "
                  "loader: its first flash page is blank, so it does not start a half-written "
                  "firmware. Choose Retry to finish the update.");
}

QString FlashingSequence::writeFailureText() const
{
    const QString stays = tk::tr("The device stays in its boot loader and cannot be used "
                                 "until the update is finished.");
    // The writer's own account first, when it gives one: the step and the USB status.
    const QString failure = m_writer->lastFailure();
    const QString why = failure.isEmpty() ? QString() : failure + QLatin1Char(' ');
    if (m_writer->lastStepFoundNoDevice())
        return why +
               tk::tr("The flasher could not find or open the device in its boot loader. If it "
                      "was unplugged, plug it in again. If it is plugged in, its USB device may "
                      "not be open to you: check that the udev rules are installed and active "
                      "(\"sudo udevadm control --reload\", then plug the device in again). Then "
                      "choose Retry.") +
               QLatin1Char(' ') + stays;
    return why +
           tk::tr("The firmware could not be written. Choose Retry to write it again; if that "
                  "fails too, keep the device connected and look at the update log %1.")
               .arg(m_updateLog.path()) +
           QLatin1Char(' ') + stays;
}

void FlashingSequence::strand(const QString &why)
{
    setPhase(Phase::Stranded);
    setFilelabel(tk::tr("The update was not finished."));
    setOutcome(why);
}

void FlashingSequence::abortUpdate()
{
    if (m_phase == Phase::Writing && m_writer && m_writer->interruptible()) {
        appendLine(tk::tr("Stop requested: the transfer under way is finished first."));
        m_writer->interrupt();
        return;
    }
    if (m_phase != Phase::WaitingForBootloader)
        return;
    stopUpdate = true;
    appendLine(tk::tr("Aborted"));
    setProcessLabel(tk::tr("Aborted"));
}

void FlashingSequence::bootloaderArrived(Microcontroller controller, const QString &busPath)
{
    m_bootloaderController = controller;
    m_bootloaderBusPath = busPath;
    bootloaderReady = true;
    if (m_phase == Phase::Aborted && m_deviceLeftApplication)
        strand(tk::tr("The device has entered its boot loader all the same. Choose Retry to "
                      "write the firmware, so that the device can start again."));
}

void FlashingSequence::bootloaderLeft()
{
    bootloaderReady = false;
}

bool FlashingSequence::expectsBootloader() const
{
    return m_phase == Phase::WaitingForBootloader || m_phase == Phase::Stranded ||
           (m_phase == Phase::Aborted && m_deviceLeftApplication);
}

void FlashingSequence::applicationIdentified(const DeviceVersion &device)
{
    if (!m_awaitingIdentification)
        return;
    if (m_phase == Phase::Starting) {
        m_identified = device;
        return;
    }
    m_awaitingIdentification = false;
    if (m_phase != Phase::Succeeded)
        return;
    const QString reported = reportedVersion(device.versionMajor, device.versionMinor);
    const QString expected = imageVersion(m_plan->image);
    m_otherVersion = !expected.isEmpty() && reported != expected;
    if (!m_otherVersion)
        setOutcome(tk::tr("Update completed successfully! The device now runs firmware V%1.")
                       .arg(reported));
    else
        setOutcome(tk::tr("The device was started, but it reports firmware V%1 instead of V%2. "
                          "Check the firmware file and update the device again.")
                       .arg(reported, expected));
    saveUpdateLog();
}

bool FlashingSequence::running() const
{
    return m_phase == Phase::WaitingForBootloader || m_phase == Phase::Writing ||
           m_phase == Phase::Starting;
}

bool FlashingSequence::abortAvailable() const
{
    return m_phase == Phase::WaitingForBootloader ||
           (m_phase == Phase::Writing && m_writer && m_writer->interruptible());
}

void FlashingSequence::flasherOutput(const QString &S, bool StartsOnNewLine)
{
    if (StartsOnNewLine || m_log.isEmpty())
        m_log.append(S);
    else
        m_log.last() += S;
    logChanged();
}

void FlashingSequence::setPhase(Phase phase)
{
    if (m_phase == phase)
        return;
    const bool wasRunning = running();
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
    if (wasRunning != running())
        Q_EMIT runningChanged(running());
}

void FlashingSequence::setOutcome(const QString &text)
{
    m_outcome = text;
    Q_EMIT outcomeChanged(text);
}

void FlashingSequence::saveUpdateLog()
{
    QString body = monitorText();
    if (!m_outcome.isEmpty())
        body += QStringLiteral("\n\n") + m_outcome;
    m_updateLog.write(body);
}

void FlashingSequence::setStartEnabled(bool enabled)
{
    if (m_startEnabled == enabled)
        return;
    m_startEnabled = enabled;
    Q_EMIT startEnabledChanged(enabled);
}

void FlashingSequence::setProcessLabel(const QString &text)
{
    m_processLabel = text;
    Q_EMIT processLabelChanged(text);
}

void FlashingSequence::setFilelabel(const QString &text)
{
    m_filelabel = text;
    Q_EMIT filelabelChanged(text);
}

void FlashingSequence::setProgress(int value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged(value);
}

void FlashingSequence::clearLog()
{
    m_log.clear();
    logChanged();
}

void FlashingSequence::appendLine(const QString &line)
{
    m_log.append(line);
    logChanged();
}

void FlashingSequence::appendStatusLine(const QString &line)
{
    appendLine(line);
    setProcessLabel(line);
}

void FlashingSequence::appendToFirstLine(const QString &text)
{
    if (m_log.isEmpty())
        m_log.append(text);
    else
        m_log.first() += text;
    logChanged();
}

void FlashingSequence::logChanged()
{
    Q_EMIT monitorTextChanged(monitorText());
}
