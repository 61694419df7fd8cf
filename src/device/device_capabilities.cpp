#include "device/device_capabilities.h"

#include "device/connection.h"

namespace
{

// From 1.27 on within the 1.x line; no other major version is offered either.
bool listAndClockFirmware(int versionMajor, int versionMinor)
{
    return versionMajor == 1 && versionMinor > 26;
}

} // namespace

DeviceCapabilities deviceCapabilities(DeviceKind kind, int versionMajor, int versionMinor)
{
    const bool receiver = kind == deRX8;
    const bool transmitter = kind == deTX8;
    const bool settings = hasSettingsCommands(std::uint8_t(versionMinor));
    return {.listWrite = receiver && listAndClockFirmware(versionMajor, versionMinor),
            .clockSet = receiver && listAndClockFirmware(versionMajor, versionMinor),
            .irChange = transmitter && settings,
            .settingsReset = (receiver || transmitter) && settings};
}

DeviceCapabilities deviceCapabilities(const DeviceConnection &connection)
{
    return deviceCapabilities(connection.deviceKind, connection.versionMajor,
                              connection.versionMinor);
}
