// What udev tells of the USB device behind a serial port: what tells two devices of one
// kind and firmware apart. Empty for a port without a USB device (a simulator's pty).
#pragma once

#include <QString>

struct UsbPortFacts {
    QString serialNumber; // udev's ID_SERIAL_SHORT; empty when the device reports none
    QString portPath;     // the USB port the device is plugged into, as "1-1.2"
};

// portName: ttyACM0 or a path such as /dev/ttyACM0.
UsbPortFacts usbPortFacts(const QString &portName);
