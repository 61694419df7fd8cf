// Connection hooks that record what the identification asked for.
#pragma once

#include "device/connection.h"

#include <QStringList>

// Logs each hook call as a short string in calls, in call order, so a test compares the whole
// sequence. queryFirmwareCatalogue logs the device prefix and returns updateAvailable, which
// starts false.
class RecordingHooks : public ConnectionHooks
{
public:
    void readTransmitterIRCode() override { calls << "ir"; }
    bool queryFirmwareCatalogue(DeviceKind device) override
    {
        calls << "catalogue " + devicePrefix(device);
        return updateAvailable;
    }
    void clearFirmwareFiles() override { calls << "clear files"; }
    void resetDevicePageTexts() override { calls << "page texts"; }
    void refreshDeviceView() override { calls << "refresh"; }

    QStringList calls;
    bool updateAvailable = false;
};
