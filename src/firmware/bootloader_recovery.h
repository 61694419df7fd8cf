// A device found waiting in its boot loader (after a power cut, an unplugged cable, an
// earlier failure or another tool): which device kinds its boot loader can belong to, and
// the newest image of each in the firmware folder, so the update can be finished.
//
// A boot loader tells only its controller (03EB:2FE5 atxmega64A3U, 2FE6 atxmega128A3U). A
// transmitter has an atxmega64A3U and a receiver an atxmega128A3U; a repeater is reported
// with either (its USB product id says 64A3U, its identification text 128A3U), so it is
// offered for both, and the user chooses the kind.
#pragma once

#include "device/device_types.h"

#include <QList>
#include <QString>

class FirmwareCatalogue;

struct RecoveryOption {
    DeviceKind kind = deNone;
    QString image; // full path of the newest image; empty when the folder has none

    bool operator==(const RecoveryOption &) const = default;
};

// The device kinds a boot loader's controller fits, in the order they are offered.
QList<DeviceKind> kindsForController(Microcontroller controller);
// One option per kind that fits.
QList<RecoveryOption> recoveryOptions(const FirmwareCatalogue &catalogue,
                                      Microcontroller controller);
// The option to preselect: the kind last connected when it is offered, else the first
// option that has an image, else 0.
qsizetype preselectedOption(const QList<RecoveryOption> &options, DeviceKind lastConnected);
// The boot loader's controller from its USB product id; nocontroller for another id.
Microcontroller bootloaderController(int pid);
