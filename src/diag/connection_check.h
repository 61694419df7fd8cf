// The connection check: why a device does not connect, in the user's words, with the fix
// for each fault. It checks one port, or every known device's port when none is named:
//   1. the port exists and is a serial port        (stat, /sys/class/tty)
//   2. this user may open it                       (owner, group, mode, groups, uaccess ACL)
//   3. the program's udev rules are installed      (the udev rules folders)
//   4. ModemManager leaves the device alone        (running? ID_MM_DEVICE_IGNORE set?)
//   5. nobody else holds the port                  (/proc/*/fd)
//   6. the boot loader's node will be writable     (rules installed, or running as root)
//   7. the firmware writer is ready                (Config.ini's Flasher; the flasher's
//                                                   own check when it names dfu-programmer)
//   8. the device answers                          (one "*D", bounded by the read timeouts)
// Each check answers ok, failed (with the fix) or not applicable; on systems other than
// Linux the checks of the Linux device files are not applicable, and for a device on the
// simulated bus only 1 (said to be simulated), 7 and 8 apply. Facts come through
// SystemFacts only, so the same function serves the window, the command line and tests.
#pragma once

#include "diag/system_facts.h"

#include <QList>
#include <QString>

enum class CheckId {
    PortExists,
    PortAccess,
    UdevRules,
    ModemManager,
    PortHolder,
    BootloaderAccess,
    Flasher,
    DeviceAnswers,
};

enum class Verdict { Ok, Failed, NotApplicable };

struct CheckResult {
    CheckId id = CheckId::PortExists;
    Verdict verdict = Verdict::NotApplicable;
    QString detail; // what was found
    QString fix;    // what to do; only for a failed check
};

struct PortDiagnosis {
    QString port; // empty when no device was found
    QList<CheckResult> checks;

    const CheckResult &check(CheckId id) const;
    bool failed() const;
};

// One port; an empty name checks every known device's port (one diagnosis without a port
// when none is connected).
QList<PortDiagnosis> runConnectionCheck(const SystemFacts &facts, const QString &port = {});

// The ports of known devices (application firmware) among the system's serial ports.
QStringList knownDevicePorts(const SystemFacts &facts);
// Whether the port belongs to a known device by its USB ids.
bool isKnownDevicePort(const SystemFacts &facts, const QString &port);

// The check's title ("This user may open the port"), translated.
QString checkTitle(CheckId id);
QString verdictText(Verdict verdict);
// Every check of every port with its verdict, detail and fix.
QString formatConnectionCheck(const QList<PortDiagnosis> &diagnoses);
// Only the failed checks with their fixes; empty when nothing failed.
QString formatFailedChecks(const QList<PortDiagnosis> &diagnoses);
