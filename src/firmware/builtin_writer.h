// The writer that talks to the boot loader itself, through the built-in client
// (bootloader/bootloader_client.h), whose write plan a cut cannot turn into a half image
// that starts. The client's calls block, so each step runs on a worker thread while the
// calling thread handles events: the window stays responsive. A step's first failure ends
// it. The log gets each step of the plan as a line, its progress as bytes done of total
// continuing that line, and a failure with its step and USB/DFU status. A stop asked for
// ends the write between two transfers, with the first flash page blank.
#pragma once

#include "firmware/bootloader/bootloader_client.h"
#include "firmware/firmware_writer.h"

#include <atomic>
#include <functional>
#include <memory>

class BuiltinWriter : public FirmwareWriter
{
    Q_OBJECT

public:
    using PipeOpener = std::function<std::unique_ptr<UsbControlPipe>(const BootloaderTarget &target,
                                                                     const QString &busPath)>;

    // note: why this writer was chosen, for the update log. opener: the boot loader's
    // control pipe (openBootloaderPipe unless replaced); it runs on the worker thread.
    explicit BuiltinWriter(QString note, PipeOpener opener = {}, QObject *parent = nullptr);

    QString description() const override;
    bool cutSafe() const override { return true; }
    bool interruptible() const override { return true; }
    bool writeFirmware(Microcontroller controller, const QString &image,
                       const QString &eeprom) override;
    bool startApplication(Microcontroller controller) override;
    void interrupt() override { m_stop = true; }
    bool lastStepFoundNoDevice() const override { return m_noDevice; }
    bool lastStepStopped() const override { return m_stopped; }
    QString lastFailure() const override { return m_failure; }

private:
    using Steps = std::function<void(BootloaderClient &client)>;

    // Runs steps against the controller's boot loader off this thread; true when they all
    // worked.
    bool run(Microcontroller controller, const Steps &steps);
    // Progress callbacks for the worker thread: they post the log pieces to this thread.
    BootloaderProgress progressReporter();
    void post(const std::function<void()> &emitter);

    QString m_note;
    PipeOpener m_open;
    std::atomic<bool> m_stop = false;
    bool m_noDevice = false;
    bool m_stopped = false;
    QString m_failure;
};
