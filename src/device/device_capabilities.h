// What a device takes, decided from its identified kind and firmware version alone, so the
// window and the command line offer and refuse the same commands.
//
//   list write, clock set: receivers with firmware 1.27 up to the end of the 1.x line
//   infrared change:       transmitters whose minor version is above 33
//   settings reset:        transmitters and receivers whose minor version is above 33
#pragma once

#include "device/device_types.h"

class DeviceConnection;

struct DeviceCapabilities {
    bool listWrite = false;
    bool clockSet = false;
    bool irChange = false;
    bool settingsReset = false;
};

DeviceCapabilities deviceCapabilities(DeviceKind kind, int versionMajor, int versionMinor);
// Of the device identified on a connection; nothing while none is.
DeviceCapabilities deviceCapabilities(const DeviceConnection &connection);
