// Firmware file names: the display forms cut at fixed positions, and the choice of the
// newest image for a device version. Input: two bytes of device version, then one file
// name per line.
#include "app/config_store.h"
#include "firmware/firmware_catalogue.h"

#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const DeviceVersion device{DeviceKind(data[0] % 4), std::int16_t(data[0] >> 2), data[1]};
    const QString names =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    static const ConfigStore config(QDir::tempPath() + QStringLiteral("/tk-fuzz-none/Config.ini"));
    FirmwareCatalogue catalogue(config, QStringLiteral("/nonexistent/"));
    catalogue.FirmwareFiles = names.split(QLatin1Char('\n'));
    for (const QString &name : std::as_const(catalogue.FirmwareFiles)) {
        newFirmwareCaption(badgeDisplayForm(name));
        flashingDisplayForm(name);
        changeFileExt(name, QStringLiteral(".eep"));
    }
    const int index = catalogue.newerFirmwareIndex(device);
    if (index < -1 || index >= catalogue.FirmwareFiles.size())
        __builtin_trap();
    return 0;
}
