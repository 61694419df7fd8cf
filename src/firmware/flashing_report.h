// What a firmware update shows and records. The flashing window mirrors the labels
// (Filelabel, ProcessLabel), the progress, the outcome, the warning and whether Start is
// enabled; the flash monitor shows the log: the status lines and all of the writer's
// output. The update log (update_log.h) records that log and the outcome below the plan
// each time it is saved. The flashing sequence (flashing_sequence.h) decides what happens;
// this words it. Nothing here is a widget.
#pragma once

#include "device/device_types.h"
#include "firmware/update_log.h"

#include <QObject>
#include <QString>
#include <QStringList>

class FirmwareWriter;
struct FlashPlan;

class FlashingReport : public QObject
{
    Q_OBJECT

public:
    static constexpr int kProgressMax = 500;

    explicit FlashingReport(QObject *parent = nullptr);

    // For bannerLabel: "Attention!" and the request not to disconnect, and when the writer
    // cannot survive a cut, a sentence that says so.
    const QString &warning() const { return m_warning; }
    bool startEnabled() const { return m_startEnabled; }
    // How the last update ended, for the user: what happened and what to do next.
    const QString &outcome() const { return m_outcome; }
    QString monitorText() const { return m_log.join(QLatin1Char('\n')); }
    const QString &processLabel() const { return m_processLabel; }
    const QString &filelabel() const { return m_filelabel; }
    int progress() const { return m_progress; }
    QString logFilePath() const { return m_updateLog.path(); }

    // The folder of the update logs; the documents folder's Logs/ unless replaced.
    void setLogFolder(const QString &folder) { m_logFolder = folder; }

    // The warning for the writer that will write.
    void setWarningFor(const FirmwareWriter &writer);
    void setStartEnabled(bool enabled);
    void setProcessLabel(const QString &text);
    void setFilelabel(const QString &text);
    void setOutcome(const QString &text);
    void setProgress(int value);

    void clearLog();
    void appendLine(const QString &line);
    void appendStatusLine(const QString &line); // appended and shown in ProcessLabel
    void appendToFirstLine(const QString &text);

    // The writer's output goes to the log; its steps and their progress to the progress bar.
    void follow(const FirmwareWriter &writer);
    // A new run: no writer step, no outcome, no progress yet.
    void resetForRun();
    // "Ended during: " the writer's step under way, when there was one.
    void appendEndedStep();

    // A new update log headed by the plan; recovery: the device was found in its boot loader.
    void openUpdateLog(const FlashPlan &plan, bool recovery, const FirmwareWriter &writer);
    // Rewrites the update log's body: the log, then the outcome.
    void saveUpdateLog();

    // "Firmware V01.35 ready for flashing" for the image fileName.
    void showReady(const QString &fileName);
    // Written and started; the version the device then reports completes the outcome.
    void showSucceeded();
    // The device identified again after a success: the outcome names its version. True when
    // that is not the version in the image's name.
    bool showReportedVersion(const DeviceVersion &device, const QString &image);
    // "The update was not finished.", and why in the outcome.
    void showUnfinished(const QString &why);
    // The images do not fit the boot loader that arrived (why); started: the old
    // application took the start command.
    void showNotFitting(const QString &why, bool started);
    // Why a write ended unfinished, in the writer's account, and what to do; stopped:
    // abortUpdate asked it to stop.
    QString writeEndText(const FirmwareWriter &writer, bool stopped) const;

Q_SIGNALS:
    void monitorTextChanged(const QString &text);
    void processLabelChanged(const QString &text);
    void filelabelChanged(const QString &text);
    void outcomeChanged(const QString &text);
    void progressChanged(int value);
    void warningChanged(const QString &text);
    void startEnabledChanged(bool enabled);

private:
    void appendOutput(const QString &text, bool startsOnNewLine);
    void stepStarted(const QString &step);
    void stepProgressed(qint64 done, qint64 total);
    QString writeFailureText(const FirmwareWriter &writer) const;
    void logChanged();

    QString m_logFolder;
    UpdateLog m_updateLog;
    QStringList m_log;
    QString m_currentStep;
    QString m_processLabel;
    QString m_filelabel;
    QString m_warning;
    QString m_outcome;
    int m_progress = 0;
    bool m_startEnabled = false;
};
