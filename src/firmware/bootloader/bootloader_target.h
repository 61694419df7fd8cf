// The two controllers whose boot loaders the program writes: their USB ids and memories.
#pragma once

#include <QString>
#include <QStringView>

struct BootloaderTarget {
    QString name; // the flasher's target name, "atxmega64A3U"
    quint16 vendorId;
    quint16 productId;
    quint32 applicationBytes; // the application section, from address 0
    quint32 flashPageBytes;
    quint32 eepromBytes;
    quint32 eepromPageBytes;
};

// The target of that flasher target name (case ignored), or nullptr.
const BootloaderTarget *bootloaderTargetNamed(QStringView name);
// The target whose boot loader has this USB product id (vendor 03EB), or nullptr.
const BootloaderTarget *bootloaderTargetForProductId(quint16 productId);
