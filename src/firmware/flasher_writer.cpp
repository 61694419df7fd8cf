/*
 * Runs the external flasher once per step and decides from its merged output, or for the start
 * step from its exit code, whether that step worked. writeFirmware runs the application write,
 * then the EEPROM write only when an EEPROM file is given, and reports the finished steps as
 * progress. runStep clears the previous step's no-device flag and failure text, builds the command
 * from the Flasher and runs it. run spins a local event loop until the process ends, and streams
 * its output to the log as it arrives. A silence timer and a total-time timer ask the process to
 * end; a later timer kills it.
 */
#include "firmware/flasher_writer.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/firmware_log.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

FlasherWriter::FlasherWriter(Flasher flasher, QObject *parent)
    : FirmwareWriter(parent), m_flasher(std::move(flasher))
{
}

QString FlasherWriter::description() const
{
    return m_flasher.program() + QStringLiteral(" (") + m_flasher.versionText() +
           QStringLiteral("); a cut during its write can leave a half image that starts");
}

// Values are in milliseconds and apply to every later run. The timeout message divides them by
// 1000 and 60000, so a limit under a second or a minute shows as 0 there.
void FlasherWriter::setTimeLimits(int silenceMs, int runMs, int killAfterMs)
{
    m_silenceLimitMs = silenceMs;
    m_runLimitMs = runMs;
    m_killAfterMs = killAfterMs;
}

bool FlasherWriter::writeFirmware(Microcontroller controller, const QString &image,
                                  const QString &eeprom)
{
    // The flasher's phases are the progress: the application, then the EEPROM.
    const qint64 phases = eeprom.isEmpty() ? 1 : 2;
    // Progress counts whole steps. With an EEPROM it reports 0/2, then 1/2 after the application,
    // then 2/2. Without one it reports 0/1, then 1/1.
    Q_EMIT progressed(0, phases);
    if (!runStep(FlasherStep::WriteApplication, controller, image))
        return false;
    Q_EMIT progressed(1, phases);
    if (eeprom.isEmpty())
        return true;
    if (!runStep(FlasherStep::WriteEeprom, controller, eeprom))
        return false;
    Q_EMIT progressed(2, phases);
    return true;
}

bool FlasherWriter::startApplication(Microcontroller controller)
{
    return runStep(FlasherStep::StartApplication, controller);
}

bool FlasherWriter::runStep(FlasherStep step, Microcontroller controller, const QString &file)
{
    // Cleared first so that lastStepFoundNoDevice and lastFailure describe only this step.
    m_noDevice = false;
    m_failure.clear();
    const FlasherCommand command = m_flasher.command(step, controllerTargetName(controller), file);
    Q_EMIT stepStarted(command.displayLine);
    Q_EMIT output(command.displayLine, true);
    const RunResult result = run(command);
    // Set from the output text whatever the outcome, including a timeout, so the report can name
    // the missing device even when the run was ended.
    m_noDevice = result.output.contains(QLatin1String("no device present"));
    // A run that was ended by a limit counts as failed without looking at its output.
    if (result.timedOut) {
        m_failure = tk::tr("The flasher was ended: it printed nothing for %1 s, or ran for "
                           "more than %2 minutes.")
                        .arg(m_silenceLimitMs / 1000)
                        .arg(m_runLimitMs / 60000);
        Q_EMIT output(m_failure, true);
        return false;
    }
    return judge(step, result);
}

bool FlasherWriter::judge(FlasherStep step, const RunResult &result) const
{
    // The start command prints no " Success": its exit code and the absence of an error
    // say whether it reached the device.
    if (step != FlasherStep::StartApplication)
        return currentOutputShowsSuccess(result.output);
    // The start step succeeds only with exit code 0 and no line carrying the flasher's error
    // prefix. A crashed or killed process has exit code -1 from run, so it fails.
    return result.exitCode == 0 && !result.output.contains(QLatin1String("dfu-programmer:"));
}

FlasherWriter::RunResult FlasherWriter::run(const FlasherCommand &command)
{
    qCInfo(lcFirmware).noquote() << "running" << command.displayLine;
    QProcess process;
    // stderr is merged into stdout, so error lines reach both the log and the checks on the
    // output.
    process.setProcessChannelMode(QProcess::MergedChannels);
    RunResult result;
    // The decoder keeps state between calls, so a multibyte character split across two reads is
    // still decoded whole.
    QStringDecoder decoder(QStringDecoder::System);
    FlasherOutputSplitter splitter;
    QTimer silence;
    QTimer whole;
    QTimer kill;
    silence.setSingleShot(true);
    whole.setSingleShot(true);
    kill.setSingleShot(true);
    // Each non-empty chunk restarts the silence limit, unless the run is already being ended. The
    // chunk is kept whole in result.output for judging, and the splitter's pieces go to the log
    // with their line breaks.
    const auto readOutput = [&] {
        const QString text = decoder.decode(process.readAllStandardOutput());
        if (text.isEmpty())
            return;
        if (!result.timedOut)
            silence.start(m_silenceLimitMs);
        result.output += text;
        for (const auto &piece : splitter.split(text))
            Q_EMIT output(piece.text, piece.startsOnNewLine);
    };
    // Either limit can fire, and the timedOut check makes a second call do nothing. It stops both
    // limit timers, asks the process to terminate, and arms the kill timer.
    const auto endIt = [&] {
        if (result.timedOut)
            return;
        result.timedOut = true;
        silence.stop();
        whole.stop();
        qCWarning(lcFirmware).noquote()
            << "flasher run over its time limit:" << command.displayLine;
        process.terminate();
        kill.start(m_killAfterMs);
    };
    connect(&process, &QProcess::readyReadStandardOutput, this, readOutput);
    connect(&silence, &QTimer::timeout, this, endIt);
    connect(&whole, &QTimer::timeout, this, endIt);
    // The kill timer is a local of run, so it cannot fire after run has returned.
    connect(&kill, &QTimer::timeout, &process, &QProcess::kill);
    process.start(command.program, command.arguments);
    // A flasher that cannot start throws a TkError instead of returning a failed result.
    if (!process.waitForStarted(kStartTimeoutMs))
        throw TkError(tk::tr("The flasher %1 could not be started (%2).")
                          .arg(command.program, process.errorString()));
    silence.start(m_silenceLimitMs);
    whole.start(m_runLimitMs);
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // If the process has already ended, finished was emitted before the loop was connected, so
    // exec would never return; the loop runs only while the process runs.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Collects any output left unread when finished arrived.
    readOutput();
    // A crash, including a kill after a timeout, is recorded as -1 rather than as the process's
    // exit code.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
