// The device kinds, microcontrollers and firmware version shared by the whole program.
#pragma once

#include <QString>
#include <cstdint>

enum DeviceKind : std::uint8_t {
    deTX8 = 0,        // transmitter
    deRX8 = 1,        // receiver
    deRepeater8 = 2,  // repeater
    deBootloader = 3, // a device running its boot loader (set by USB discovery only)
    deNone = 4,       // no device, or one that was not recognised
};

enum Microcontroller : std::uint8_t {
    nocontroller = 0,
    atxmega32A4U = 1,
    atxmega64A4U = 2,
    atxmega64A3U = 3,
    atxmega128A3U = 4,
    atxmega128A1U = 5,
};

// Firmware file prefix of a device kind: "TX8", "RX8", "RP8", "Bootloader", "NONE".
QString devicePrefix(DeviceKind device);
// The file mask of a device kind's firmware images: prefix + "_V0*.hex".
QString firmwareMask(DeviceKind device);
// The value of one hexadecimal digit, upper or lower case; -1 for any other character.
int hexDigitValue(char c);
// Whether the firmware has the settings commands (infrared code, reset): minor versions
// above 33 have them.
bool hasSettingsCommands(std::uint8_t versionMinor);
// The flasher's target name of a controller: "none", "atxmega64A3U", ...
QString controllerTargetName(Microcontroller controller);
