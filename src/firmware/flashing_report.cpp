/*
 * Keeps what the flashing window and the flash monitor show, and emits a change signal for each
 * shown value. The log is a list of lines, joined with newlines for the monitor. Writer output
 * either starts a new line or continues the last one. Progress is scaled to kProgressMax within
 * the writer's current step. openUpdateLog writes a header from the plan, and each saveUpdateLog
 * rewrites the body below it with the log and the outcome. The show* and text methods turn the
 * sequence's decisions into user-facing labels and outcome text.
 */
#include "firmware/flashing_report.h"

#include "app/folders.h"
#include "app/translate.h"
#include "firmware/firmware_writer.h"
#include "firmware/flash_plan.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace
{

// "Attention!" and the request not to disconnect.
QString warningText()
{
    return tk::tr("Attention!\n\rPlease wait until the process is completed. Do not disconnect "
                  "the device.");
}

// "1.35" for a device at V1.35, as the main window shows it.
QString reportedVersion(int major, int minor)
{
    // The minor number is padded to two digits and the major is not: 1 and 5 give "1.05", 1 and 35
    // give "1.35".
    return QStringLiteral("%1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

// The version in an image's name, TX8_V01.35.hex -> "1.35"; empty when it has none.
QString imageVersion(const QString &image)
{
    // Two digit pairs after "_V", with any one character between them. The pattern is static, so
    // it is compiled once.
    static const QRegularExpression name(QStringLiteral("_V(\\d\\d).(\\d\\d)"));
    // Only the file name is matched, so a "_V" in a folder name is ignored. TX8_V01.35.hex
    // captures 01 and 35. reportedVersion turns these into "1.35", which is the form the device's
    // version takes for comparison.
    const auto match = name.match(QFileInfo(image).fileName());
    if (!match.hasMatch())
        return {};
    return reportedVersion(match.captured(1).toInt(), match.captured(2).toInt());
}

} // namespace

// The file label starts as six spaces, a blank label with some width.
FlashingReport::FlashingReport(QObject *parent)
    : QObject(parent), m_logFolder(updateLogsFolder()), m_processLabel(tk::tr("Waiting")),
      m_filelabel(QStringLiteral("      ")), m_warning(warningText())
{
}

void FlashingReport::setWarningFor(const FirmwareWriter &writer)
{
    // Rebuilt from the base text on every call, so calling this for several writers never adds the
    // power-cut sentence twice.
    m_warning = warningText();
    if (!writer.cutSafe())
        m_warning += QLatin1Char(' ') +
                     tk::tr("The external flasher cannot protect the device against a power cut "
                            "or an unplugged cable during the write.");
    Q_EMIT warningChanged(m_warning);
}

void FlashingReport::setStartEnabled(bool enabled)
{
    // Emits only on a real change. The text setters below emit even when the text is unchanged.
    if (m_startEnabled == enabled)
        return;
    m_startEnabled = enabled;
    Q_EMIT startEnabledChanged(enabled);
}

void FlashingReport::setProcessLabel(const QString &text)
{
    m_processLabel = text;
    Q_EMIT processLabelChanged(text);
}

void FlashingReport::setFilelabel(const QString &text)
{
    m_filelabel = text;
    Q_EMIT filelabelChanged(text);
}

void FlashingReport::setOutcome(const QString &text)
{
    m_outcome = text;
    Q_EMIT outcomeChanged(text);
}

void FlashingReport::setProgress(int value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    Q_EMIT progressChanged(value);
}

void FlashingReport::clearLog()
{
    m_log.clear();
    logChanged();
}

void FlashingReport::appendLine(const QString &line)
{
    m_log.append(line);
    logChanged();
}

void FlashingReport::appendStatusLine(const QString &line)
{
    // A status line goes into the log and also replaces the process label.
    appendLine(line);
    setProcessLabel(line);
}

void FlashingReport::appendToFirstLine(const QString &text)
{
    // On an empty log the text becomes the first line; otherwise it is added to the end of that
    // line.
    if (m_log.isEmpty())
        m_log.append(text);
    else
        m_log.first() += text;
    logChanged();
}

void FlashingReport::follow(const FirmwareWriter &writer)
{
    connect(&writer, &FirmwareWriter::output, this, &FlashingReport::appendOutput);
    connect(&writer, &FirmwareWriter::stepStarted, this, &FlashingReport::stepStarted);
    connect(&writer, &FirmwareWriter::progressed, this, &FlashingReport::stepProgressed);
}

void FlashingReport::appendOutput(const QString &text, bool startsOnNewLine)
{
    // Text that continues a line is added to the last log line. An empty log has no last line, so
    // the text starts one.
    if (startsOnNewLine || m_log.isEmpty())
        m_log.append(text);
    else
        m_log.last() += text;
    logChanged();
}

void FlashingReport::stepStarted(const QString &step)
{
    // The step text is kept for appendEndedStep, and each new step starts the bar from zero.
    m_currentStep = step;
    setProgress(0);
}

// Progress is the present step's part done, of kProgressMax.
void FlashingReport::stepProgressed(qint64 done, qint64 total)
{
    // For example, done 1 of total 2 gives 1 * 500 / 2 = 250. A total of 0 or less is ignored. The
    // clamp keeps the result within 0..500 when done is negative or exceeds total.
    if (total > 0)
        setProgress(int(std::clamp<qint64>(done * kProgressMax / total, 0, kProgressMax)));
}

void FlashingReport::resetForRun()
{
    // An empty step means appendEndedStep adds nothing until the writer starts a step in this run.
    m_currentStep.clear();
    setOutcome(QString());
    setProgress(0);
}

void FlashingReport::appendEndedStep()
{
    if (!m_currentStep.isEmpty())
        appendLine(QStringLiteral("Ended during: ") + m_currentStep);
}

void FlashingReport::openUpdateLog(const FlashPlan &plan, bool recovery,
                                   const FirmwareWriter &writer)
{
    const DeviceVersion &device = plan.device;
    // In recovery the device's version fields are not used, because its application was not
    // running when it was found.
    const QString version =
        recovery ? QStringLiteral("found in its boot loader")
                 : QStringLiteral("V") + reportedVersion(device.versionMajor, device.versionMinor);
    // The header is fixed when the log opens: program, start time, device, image, EEPROM choice,
    // writer and plan. planText words the plan from the EEPROM choice and whether the writer
    // survives a cut.
    m_updateLog.begin(
        m_logFolder, devicePrefix(device.deviceKind),
        {QStringLiteral("Tarvesk Mobil firmware update"),
         QStringLiteral("Started: ") + QDateTime::currentDateTime().toString(Qt::ISODate),
         QStringLiteral("Device: ") + devicePrefix(device.deviceKind) + QLatin1Char(' ') + version,
         QStringLiteral("Image: ") + plan.image,
         QStringLiteral("EEPROM: ") +
             (plan.writeEeprom ? plan.eeprom : QStringLiteral("not written, every byte kept")),
         QStringLiteral("Writer: ") + writer.description(),
         QStringLiteral("Plan: ") + planText(plan.writeEeprom, writer.cutSafe())});
}

void FlashingReport::saveUpdateLog()
{
    // The whole log is written each time, followed by the outcome after a blank line when there is
    // one, so the last save holds the complete record.
    QString body = monitorText();
    if (!m_outcome.isEmpty())
        body += QStringLiteral("\n\n") + m_outcome;
    m_updateLog.write(body);
}

void FlashingReport::showReady(const QString &fileName)
{
    setFilelabel(tk::tr("Firmware ") + flashingDisplayForm(fileName) + QLatin1Char(' ') +
                 tk::tr("ready for flashing"));
}

void FlashingReport::showSucceeded()
{
    setFilelabel(tk::tr("Update completed successfully!"));
    setOutcome(tk::tr("Update completed successfully! The device restarts with its new firmware "
                      "and is identified again in a moment."));
}

bool FlashingReport::showReportedVersion(const DeviceVersion &device, const QString &image)
{
    const QString reported = reportedVersion(device.versionMajor, device.versionMinor);
    const QString expected = imageVersion(image);
    // A version counts as other only when the image name carries one and it differs. A device
    // reporting 1.35 for TX8_V01.36.hex is other; an image name without a version always gets the
    // success text.
    const bool otherVersion = !expected.isEmpty() && reported != expected;
    if (!otherVersion)
        setOutcome(tk::tr("Update completed successfully! The device now runs firmware V%1.")
                       .arg(reported));
    else
        setOutcome(tk::tr("The device was started, but it reports firmware V%1 instead of V%2. "
                          "Check the firmware file and update the device again.")
                       .arg(reported, expected));
    return otherVersion;
}

void FlashingReport::showUnfinished(const QString &why)
{
    setFilelabel(tk::tr("The update was not finished."));
    setOutcome(why);
}

void FlashingReport::showNotFitting(const QString &why, bool started)
{
    const QString written =
        tk::tr("The firmware does not fit the device's boot loader (%1), so nothing was written.")
            .arg(why);
    // started says whether the old application took the start command, and picks what the user is
    // told to do next.
    if (started)
        showUnfinished(written + QLatin1Char(' ') +
                       tk::tr("The device starts its old firmware again. Choose the firmware "
                              "image that is made for this device."));
    else
        showUnfinished(written + QLatin1Char(' ') +
                       tk::tr("Its old firmware is whole, but the device did not take the start "
                              "command: unplug it and plug it in again."));
}

QString FlashingReport::writeEndText(const FirmwareWriter &writer, bool stopped) const
{
    // Without a stop request the ending is a failure, worded from the writer's own account.
    if (!stopped)
        return writeFailureText(writer);
    return tk::tr("The update was stopped before it was finished. The device stays in its boot "
                  "loader: its first flash page is blank, so it does not start a half-written "
                  "firmware. Choose Retry to finish the update.");
}

QString FlashingReport::writeFailureText(const FirmwareWriter &writer) const
{
    const QString stays = tk::tr("The device stays in its boot loader and cannot be used "
                                 "until the update is finished.");
    // The writer's own account first, when it gives one: the step and the USB status.
    const QString failure = writer.lastFailure();
    // The writer's failure text, when there is one, comes first, followed by a space.
    const QString why = failure.isEmpty() ? QString() : failure + QLatin1Char(' ');
    // When the flasher reported no device, the advice is about the connection and device access
    // instead of a generic write failure.
    if (writer.lastStepFoundNoDevice())
        return why +
               tk::tr("The flasher could not find or open the device in its boot loader. If it "
                      "was unplugged, plug it in again. If it is plugged in, its USB device may "
                      "not be open to you: check that the udev rules are installed and active "
                      "(\"sudo udevadm control --reload\", then plug the device in again). Then "
                      "choose Retry.") +
               QLatin1Char(' ') + stays;
    // The generic failure text points to this update's log file.
    return why +
           tk::tr("The firmware could not be written. Choose Retry to write it again; if that "
                  "fails too, keep the device connected and look at the update log %1.")
               .arg(m_updateLog.path()) +
           QLatin1Char(' ') + stays;
}

void FlashingReport::logChanged()
{
    // Every log change sends the whole joined text, not only the new part.
    Q_EMIT monitorTextChanged(monitorText());
}
