// The writer that talks to the boot loader itself, through the built-in client
// (bootloader/bootloader_client.h). The client's calls block, so each step runs on a worker
// thread while the calling thread handles events: the window stays responsive. An
// application write is erase, write and read-back verification; an EEPROM write is write
// and verification; a step's first failure ends it. The log gets each step as a line,
// its progress as bytes done of total continuing that line, and a failure with its step
// and USB/DFU status. A write is never stopped half-way.
#pragma once

#include "firmware/bootloader/bootloader_client.h"
#include "firmware/firmware_writer.h"

#include <functional>
#include <memory>

class BuiltinWriter : public FirmwareWriter
{
    Q_OBJECT

public:
    using PipeOpener =
        std::function<std::unique_ptr<UsbControlPipe>(const BootloaderTarget &target)>;

    // note: why this writer was chosen, for the update log. opener: the boot loader's
    // control pipe (openBootloaderPipe unless replaced); it runs on the worker thread.
    explicit BuiltinWriter(QString note, PipeOpener opener = {}, QObject *parent = nullptr);

    QString description() const override;
    bool canWriteEeprom(TController) const override { return true; }
    QString eepromLimitation() const override { return {}; }
    bool interruptible() const override { return false; }
    bool writeApplication(TController controller, const QString &image) override;
    bool writeEeprom(TController controller, const QString &eeprom) override;
    bool startApplication(TController controller) override;
    bool lastStepFoundNoDevice() const override { return m_noDevice; }
    QString lastFailure() const override { return m_failure; }

private:
    using Steps = std::function<void(BootloaderClient &client)>;

    // Runs steps against the controller's boot loader off this thread; true when they all
    // worked.
    bool run(TController controller, const Steps &steps);
    // Progress callbacks for the worker thread: they post the log pieces to this thread.
    BootloaderProgress progressReporter();
    void post(const QString &text, bool startsOnNewLine);

    QString m_note;
    PipeOpener m_open;
    bool m_noDevice = false;
    QString m_failure;
};
