#include "firmware/flashing_sequence.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "firmware/firmware_log.h"
#include "firmware/intel_hex.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <memory>

namespace
{

constexpr int kStartTimeoutMs = 5000;

QString readyText(const QString &fileName)
{
    return tk::tr("Firmware ") + flashingDisplayForm(fileName) + QLatin1Char(' ') +
           tk::tr("ready for flashing");
}

} // namespace

FlashingSequence::FlashingSequence(FirmwareCatalogue &catalogue, FlashingHooks &hooks,
                                   QObject *parent)
    : QObject(parent), m_catalogue(catalogue), m_hooks(hooks), m_busyWait(Clock::steady().wait),
      m_processLabel(tk::tr("Waiting")), m_filelabel(QStringLiteral("      "))
{
    ProgressTimer.setInterval(kProgressIntervalMs);
    connect(&ProgressTimer, &QTimer::timeout, this, &FlashingSequence::ProgressTimerTimer);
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
    setProcessLabel(tk::tr("Waiting for device ."));
    const DeviceVersion device = m_hooks.device();
    m_catalogue.refill(device.Device);
    const bool explicitFlashing = m_catalogue.Flash_Explicit();
    const int index = m_catalogue.FindNewUpdate(device);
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

void FlashingSequence::ActionStartUpdateExecute()
{
    // The USB handlers change Controller while the device changes its identity; the
    // target stays the one of the device that was asked to update.
    const TController controller = m_hooks.controller();
    if (controller == nocontroller || !m_startEnabled)
        return;
    setStartEnabled(false);
    setRunning(true);
    m_succeeded = false;
    try {
        if (const auto p = plan(controller, m_hooks.device())) {
            checkBeforeLeavingApplication(*p);
            runUpdate(*p, Flasher::probe(m_catalogue.folder()));
        }
    } catch (...) {
        closingSteps();
        throw;
    }
    closingSteps();
}

std::optional<FlashingSequence::Plan> FlashingSequence::plan(TController controller,
                                                             const DeviceVersion &device) const
{
    QString fileName;
    const bool explicitFlashing = m_catalogue.Flash_Explicit();
    if (explicitFlashing) {
        if (m_chosenImage.isEmpty())
            throw TkError(tk::tr("No firmware file was selected. The device was not sent "
                                 "into its boot loader."));
        fileName = QFileInfo(m_chosenImage).fileName();
    } else {
        const int index = m_catalogue.FindNewUpdate(device);
        if (index < 0)
            return std::nullopt;
        fileName = m_catalogue.FirmwareFiles.at(index);
    }
    Plan p;
    p.controller = controller;
    p.device = device;
    p.image = m_catalogue.folder() + fileName;
    p.eeprom = changeFileExt(p.image, QStringLiteral(".eep"));
    p.writeEeprom =
        (explicitFlashing && m_catalogue.Flash_EEPROM() && QFileInfo::exists(p.eeprom)) ||
        m_catalogue.MUST_Flash_EEPROM(p.image, device);
    return p;
}

void FlashingSequence::checkBeforeLeavingApplication(const Plan &plan) const
{
    // Once "*U" is sent only the flasher can bring the device back, so everything it will
    // need is checked while the device still runs its application.
    requireIntelHexFile(plan.image);
    if (plan.writeEeprom)
        requireIntelHexFile(plan.eeprom);
}

void FlashingSequence::runUpdate(const Plan &plan, const Flasher &flasher)
{
    StopUpdate = false;
    Bootloader_Ready = false;
    ProgressTimer.start();
    setProgress(0);
    if (m_catalogue.ShowFlashMonitor())
        m_hooks.showMonitor();
    clearLog();
    appendStatusLine(tk::tr("Waiting for device ."));
    m_hooks.sendUpdateCommand();
    setFilelabel(tk::tr("Flashing ") + flashingDisplayForm(QFileInfo(plan.image).fileName()));
    if (!waitForBootloader())
        return;

    setProgress(0);
    appendStatusLine(tk::tr("Writing ROM."));
    appendLine(plan.image);
    // Each write is judged on its own output: a " Success" printed by the EEPROM write
    // must not cover an application write that failed.
    bool written = write(flasher, FlasherStep::WriteApplication, plan);
    m_busyWait(kAfterWriteMs);
    if (plan.writeEeprom) {
        appendStatusLine(tk::tr("Writing EEPROM."));
        written = write(flasher, FlasherStep::WriteEeprom, plan) && written;
    }
    m_succeeded = written;
    m_busyWait(kBeforeStartMs);

    // The device is started whatever the writes printed: left in its boot loader it could
    // only be recovered by hand.
    appendStatusLine(tk::tr("Reset...."));
    for (const FlasherCommand &command :
         flasher.commands(FlasherStep::StartApplication, controllerTargetName(plan.controller))) {
        appendLine(command.displayLine);
        runFlasher(command, false);
    }
}

bool FlashingSequence::waitForBootloader()
{
    while (!Bootloader_Ready) {
        m_busyWait(kBootloaderPollMs);
        appendToFirstLine(QStringLiteral("."));
        QCoreApplication::processEvents();
        if (StopUpdate)
            return false;
    }
    return !StopUpdate;
}

bool FlashingSequence::write(const Flasher &flasher, FlasherStep step, const Plan &plan)
{
    const QString file = step == FlasherStep::WriteEeprom ? plan.eeprom : plan.image;
    bool worked = true;
    for (const FlasherCommand &command :
         flasher.commands(step, controllerTargetName(plan.controller), file)) {
        appendLine(command.displayLine);
        const RunResult result = runFlasher(command, true);
        worked = flasher.dialect() == FlasherDialect::Legacy06
                     ? legacyRunSucceeded(command.arguments, result.output, result.exitCode)
                     : currentOutputShowsSuccess(result.output);
        // A failed erase leaves nothing the flash could be written over.
        if (!worked)
            break;
    }
    return worked;
}

FlashingSequence::RunResult FlashingSequence::runFlasher(const FlasherCommand &command, bool wait)
{
    qCInfo(lcFirmware).noquote() << "running" << command.displayLine;
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto result = std::make_shared<RunResult>();
    auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::System);
    auto splitter = std::make_shared<FlasherOutputSplitter>();
    const auto readOutput = [this, process, result, decoder, splitter] {
        const QString text = decoder->decode(process->readAllStandardOutput());
        result->output += text;
        for (const auto &piece : splitter->split(text))
            flasherOutput(piece.text, piece.startsOnNewLine);
    };
    connect(process, &QProcess::readyReadStandardOutput, this, readOutput);
    process->start(command.program, command.arguments);
    if (!process->waitForStarted(kStartTimeoutMs)) {
        const QString reason = process->errorString();
        delete process;
        throw TkError(
            tk::tr("The flasher %1 could not be started (%2).").arg(command.program, reason));
    }
    if (!wait) {
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return {};
    }

    QEventLoop loop;
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    m_runLoop = &loop;
    m_runProcess = process;
    if (process->state() != QProcess::NotRunning)
        loop.exec();
    m_runLoop = nullptr;
    m_runProcess = nullptr;
    if (process->state() != QProcess::NotRunning) {
        // Aborted: the flasher was asked to close; make sure it is gone before the next run.
        if (!process->waitForFinished(kTerminateGraceMs)) {
            process->kill();
            process->waitForFinished(kTerminateGraceMs);
        }
    }
    readOutput();
    result->exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    delete process;
    return *result;
}

void FlashingSequence::closingSteps()
{
    setStartEnabled(true);
    setRunning(false);
    ProgressTimer.stop();
    if (m_succeeded)
        setFilelabel(tk::tr("Update completed successfully!"));
}

void FlashingSequence::AbortUpdate()
{
    StopUpdate = true;
    try {
        if (m_runLoop) {
            m_runLoop->quit();
            m_runProcess->terminate();
        }
        appendLine(tk::tr("Aborted"));
        setProcessLabel(tk::tr("Aborted"));
    } catch (const std::exception &e) {
        qCWarning(lcFirmware) << "abort:" << e.what();
    }
}

void FlashingSequence::ProgressTimerTimer()
{
    setProgress(std::min(m_progress + kProgressStep, kProgressMax));
}

void FlashingSequence::flasherOutput(const QString &S, bool StartsOnNewLine)
{
    if (StartsOnNewLine || m_log.isEmpty())
        m_log.append(S);
    else
        m_log.last() += S;
    logChanged();
}

void FlashingSequence::setStartEnabled(bool enabled)
{
    if (m_startEnabled == enabled)
        return;
    m_startEnabled = enabled;
    Q_EMIT startEnabledChanged(enabled);
}

void FlashingSequence::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    Q_EMIT runningChanged(running);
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
