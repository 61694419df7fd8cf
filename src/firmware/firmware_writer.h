// The writer: what writes a device that waits in its boot loader. The update sequence
// drives it step by step and judges each step by the writer's own answer; today's writer
// runs the external flasher (flasher_writer.h), and any other way of talking to the boot
// loader can take its place without touching the sequence.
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
    // Whether it can write this controller's EEPROM; when not, eepromLimitation() says
    // what is missing and how to get it.
    virtual bool canWriteEeprom(TController controller) const = 0;
    virtual QString eepromLimitation() const = 0;
    // Whether a running write may be stopped without harm. A write that cannot be
    // stopped is left to end by itself.
    virtual bool interruptible() const = 0;

    // Each step blocks until it has ended (handling events meanwhile) and answers
    // whether it worked; its output arrives through output() meanwhile.
    virtual bool writeApplication(TController controller, const QString &image) = 0;
    virtual bool writeEeprom(TController controller, const QString &eeprom) = 0;
    virtual bool startApplication(TController controller) = 0;

    // Asks a running step to stop; called only when interruptible().
    virtual void interrupt() {}

    // The device was not there for the last step (the boot loader was not found).
    virtual bool lastStepFoundNoDevice() const = 0;
    // What went wrong in the last step, when the writer can say it in a sentence; empty
    // when its output is all there is.
    virtual QString lastFailure() const { return {}; }

Q_SIGNALS:
    // A piece of the writer's output: a new line of the log, or more of its last line.
    void output(const QString &text, bool startsOnNewLine);
};
