#include "firmware/flasher_writer.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/firmware_log.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringDecoder>

FlasherWriter::FlasherWriter(Flasher flasher, QObject *parent)
    : FirmwareWriter(parent), m_flasher(std::move(flasher))
{
}

QString FlasherWriter::description() const
{
    return m_flasher.program() + QStringLiteral(" (") + m_flasher.versionText() + QLatin1Char(')');
}

bool FlasherWriter::canWriteEeprom(TController controller) const
{
    // 0.6 puts a block header into the EEPROM write that XMEGA boot loaders reject; it
    // learnt XMEGA EEPROMs in 0.7.0.
    const bool xmega = controllerTargetName(controller).startsWith(QLatin1String("atxmega"));
    return !(xmega && m_flasher.dialect() == FlasherDialect::Legacy06);
}

QString FlasherWriter::eepromLimitation() const
{
    return tk::tr("This firmware also needs its EEPROM image written, and %1 cannot write the "
                  "EEPROM of these devices: that needs dfu-programmer 0.7.0 or later. Install "
                  "dfu-programmer 0.7 or later, or give its full path in Config.ini "
                  "(FlasherPath), then start the update again.")
        .arg(m_flasher.versionText());
}

bool FlasherWriter::writeApplication(TController controller, const QString &image)
{
    return runStep(FlasherStep::WriteApplication, controller, image);
}

bool FlasherWriter::writeEeprom(TController controller, const QString &eeprom)
{
    return runStep(FlasherStep::WriteEeprom, controller, eeprom);
}

bool FlasherWriter::startApplication(TController controller)
{
    return runStep(FlasherStep::StartApplication, controller);
}

bool FlasherWriter::runStep(FlasherStep step, TController controller, const QString &file)
{
    m_noDevice = false;
    for (const FlasherCommand &command :
         m_flasher.commands(step, controllerTargetName(controller), file)) {
        Q_EMIT output(command.displayLine, true);
        const RunResult result = run(command);
        m_noDevice = result.output.contains(QLatin1String("no device present"));
        // A failed erase leaves nothing the flash could be written over.
        if (!judge(command, result))
            return false;
    }
    return true;
}

bool FlasherWriter::judge(const FlasherCommand &command, const RunResult &result) const
{
    // The start command prints no " Success" in any version: its exit code and the absence
    // of an error say whether it reached the device.
    const bool write = !command.arguments.contains(QLatin1String("start")) &&
                       !command.arguments.contains(QLatin1String("launch"));
    if (write && m_flasher.dialect() == FlasherDialect::Current)
        return currentOutputShowsSuccess(result.output);
    return legacyRunSucceeded(command.arguments, result.output, result.exitCode);
}

FlasherWriter::RunResult FlasherWriter::run(const FlasherCommand &command)
{
    qCInfo(lcFirmware).noquote() << "running" << command.displayLine;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    RunResult result;
    QStringDecoder decoder(QStringDecoder::System);
    FlasherOutputSplitter splitter;
    const auto readOutput = [&] {
        const QString text = decoder.decode(process.readAllStandardOutput());
        result.output += text;
        for (const auto &piece : splitter.split(text))
            Q_EMIT output(piece.text, piece.startsOnNewLine);
    };
    connect(&process, &QProcess::readyReadStandardOutput, this, readOutput);
    process.start(command.program, command.arguments);
    if (!process.waitForStarted(kStartTimeoutMs))
        throw TkError(tk::tr("The flasher %1 could not be started (%2).")
                          .arg(command.program, process.errorString()));
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    readOutput();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}
