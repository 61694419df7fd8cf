// The writer: what writes a device that waits in its boot loader. The update sequence
// drives it step by step and judges each step by the writer's own answer. The built-in
// client (builtin_writer.h) writes in an order that a cut cannot turn into a half image
// that starts; the external flasher (flasher_writer.h) cannot promise that.
#pragma once

#include "device/device_types.h"

#include <QObject>
#include <QString>

class FirmwareWriter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // One line for the update log: which writer, which version.
    virtual QString description() const = 0;
    // Whether a cut (power, cable, crash) at any point leaves the first flash page blank,
    // so that the boot loader keeps the device until the update is finished.
    virtual bool cutSafe() const = 0;
    // Whether a running write may be asked to stop; it then ends between two transfers
    // with the first flash page blank. A write that cannot stop is left to end by itself.
    virtual bool interruptible() const = 0;

    // The boot loader to write: the one at this USB bus path (1-2.3), as the hot-plug
    // watcher reported it; empty for the only one of its controller.
    void setBusPath(const QString &busPath) { m_busPath = busPath; }
    const QString &busPath() const { return m_busPath; }

    // Each step blocks until it has ended (handling events meanwhile) and answers whether
    // it worked; its output and progress arrive through the signals meanwhile. eeprom is
    // the EEPROM image, empty when the EEPROM is not to be written.
    virtual bool writeFirmware(Microcontroller controller, const QString &image,
                               const QString &eeprom) = 0;
    virtual bool startApplication(Microcontroller controller) = 0;

    // Asks a running step to stop; called only when interruptible().
    virtual void interrupt() {}

    // The device was not there for the last step (the boot loader was not found).
    virtual bool lastStepFoundNoDevice() const = 0;
    // The last step ended because interrupt() asked it to.
    virtual bool lastStepStopped() const { return false; }
    // What went wrong in the last step, when the writer can say it in a sentence; empty
    // when its output is all there is.
    virtual QString lastFailure() const { return {}; }

Q_SIGNALS:
    // A piece of the writer's output: a new line of the log, or more of its last line.
    void output(const QString &text, bool startsOnNewLine);
    // A part of the work has begun (a step of the write plan, a flasher run).
    void stepStarted(const QString &step);
    // How far the present step is: done of total (bytes, or the flasher's phases).
    void progressed(qint64 done, qint64 total);

private:
    QString m_busPath;
};
