// Access to a device's serial port. Without the installed udev rules (or membership of the
// dialout group) a user may not open it; the program then says so and names the fix rather
// than passing on the system's bare "permission denied".
#pragma once

#include <QString>

// False when the user may not read and write the port's device file (ttyACM0 or a path).
bool portAccessible(const QString &portName);

// The user-facing text for a port the user may not open, naming the fixes.
QString portAccessDeniedMessage(const QString &portName);

// The program that holds the port's lock file (the serial port library's, under /var/lock
// or /run/lock), as "tkmobil (process 1234)"; empty when the port is not locked by a
// running process.
QString portLockHolder(const QString &portName);
