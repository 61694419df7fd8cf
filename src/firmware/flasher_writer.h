// The writer that runs the external flasher dfu-programmer (flasher.h): each step is one
// or two flasher runs, judged by the dialect's rules; the output goes to the log as it
// arrives. A run is never killed: a flasher stopped mid-write leaves a partial image.
#pragma once

#include "firmware/firmware_writer.h"
#include "firmware/flasher.h"

class FlasherWriter : public FirmwareWriter
{
    Q_OBJECT

public:
    static constexpr int kStartTimeoutMs = 5000;

    explicit FlasherWriter(Flasher flasher, QObject *parent = nullptr);

    QString description() const override;
    bool canWriteEeprom(TController controller) const override;
    QString eepromLimitation() const override;
    bool interruptible() const override { return false; }
    bool writeApplication(TController controller, const QString &image) override;
    bool writeEeprom(TController controller, const QString &eeprom) override;
    bool startApplication(TController controller) override;
    bool lastStepFoundNoDevice() const override { return m_noDevice; }

private:
    struct RunResult {
        QString output;
        int exitCode = -1;
    };

    // Runs the step's commands in order and stops at the first that fails.
    bool runStep(FlasherStep step, TController controller, const QString &file = {});
    bool judge(const FlasherCommand &command, const RunResult &result) const;
    RunResult run(const FlasherCommand &command);

    Flasher m_flasher;
    bool m_noDevice = false;
};
