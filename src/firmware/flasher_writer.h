// The writer that runs the external flasher dfu-programmer 0.7 or later (flasher.h): the
// application write, the EEPROM write when due and the start are one run each, judged by
// " Success" in the output (the start by its exit code). The output goes to the log as it
// arrives. It writes page 0 with the rest, so a cut can leave a half image that starts:
// it is taken only when Config.ini asks for it.
//
// Every run has a time limit: kSilenceLimitMs without output, or kRunLimitMs in all. A run
// that reaches one is asked to end (SIGTERM), killed kKillAfterMs later if it has not, and
// counts as failed.
#pragma once

#include "firmware/firmware_writer.h"
#include "firmware/flasher.h"

class FlasherWriter : public FirmwareWriter
{
    Q_OBJECT

public:
    static constexpr int kStartTimeoutMs = 5000;
    static constexpr int kSilenceLimitMs = 60000;
    static constexpr int kRunLimitMs = 5 * 60000;
    static constexpr int kKillAfterMs = 5000;

    explicit FlasherWriter(Flasher flasher, QObject *parent = nullptr);

    QString description() const override;
    bool cutSafe() const override { return false; }
    bool interruptible() const override { return false; }
    bool writeFirmware(Microcontroller controller, const QString &image,
                       const QString &eeprom) override;
    bool startApplication(Microcontroller controller) override;
    bool lastStepFoundNoDevice() const override { return m_noDevice; }
    QString lastFailure() const override { return m_failure; }

    // Tests shorten the limits.
    void setTimeLimits(int silenceMs, int runMs, int killAfterMs);

private:
    struct RunResult {
        QString output;
        int exitCode = -1;
        bool timedOut = false;
    };

    bool runStep(FlasherStep step, Microcontroller controller, const QString &file = {});
    bool judge(FlasherStep step, const RunResult &result) const;
    RunResult run(const FlasherCommand &command);

    Flasher m_flasher;
    bool m_noDevice = false;
    QString m_failure;
    int m_silenceLimitMs = kSilenceLimitMs;
    int m_runLimitMs = kRunLimitMs;
    int m_killAfterMs = kKillAfterMs;
};
