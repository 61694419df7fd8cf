#include "device/device_types.h"

QString devicePrefix(DeviceKind device)
{
    switch (device) {
    case deTX8:
        return QStringLiteral("TX8");
    case deRX8:
        return QStringLiteral("RX8");
    case deRepeater8:
        return QStringLiteral("RP8");
    case deBootloader:
        return QStringLiteral("Bootloader");
    case deNone:
        break;
    }
    return QStringLiteral("NONE");
}

QString firmwareMask(DeviceKind device)
{
    return devicePrefix(device) + QStringLiteral("_V0*.hex");
}

QString controllerTargetName(Microcontroller controller)
{
    switch (controller) {
    case atxmega32A4U:
        return QStringLiteral("atxmega32A4U");
    case atxmega64A4U:
        return QStringLiteral("atxmega64A4U");
    case atxmega64A3U:
        return QStringLiteral("atxmega64A3U");
    case atxmega128A3U:
        return QStringLiteral("atxmega128A3U");
    case atxmega128A1U:
        return QStringLiteral("atxmega128A1U");
    case nocontroller:
        break;
    }
    return QStringLiteral("none");
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool hasSettingsCommands(std::uint8_t versionMinor)
{
    return versionMinor > 33;
}
