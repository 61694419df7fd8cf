#include "firmware/bootloader_recovery.h"

#include "firmware/firmware_catalogue.h"

QList<DeviceKind> kindsForController(Microcontroller controller)
{
    switch (controller) {
    case atxmega64A3U:
        return {deTX8, deRepeater8};
    case atxmega128A3U:
        return {deRX8, deRepeater8};
    default:
        return {};
    }
}

QList<RecoveryOption> recoveryOptions(const FirmwareCatalogue &catalogue,
                                      Microcontroller controller)
{
    QList<RecoveryOption> options;
    for (const DeviceKind kind : kindsForController(controller))
        options.append({kind, catalogue.newestImage(kind)});
    return options;
}

qsizetype preselectedOption(const QList<RecoveryOption> &options, DeviceKind lastConnected)
{
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options.at(i).kind == lastConnected)
            return i;
    }
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (!options.at(i).image.isEmpty())
            return i;
    }
    return 0;
}

Microcontroller bootloaderController(int pid)
{
    switch (pid) {
    case 0x2FE5:
        return atxmega64A3U;
    case 0x2FE6:
        return atxmega128A3U;
    default:
        return nocontroller;
    }
}
