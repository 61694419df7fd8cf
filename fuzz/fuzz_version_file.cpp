// The version file from the download server, and its release stamp.
#include "update/version_file.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const VersionInfo info = parseVersionFile(bytes);
    const auto time = stampToDateTime(info.fileStamp);
    // Only 12 digits naming a valid time are a stamp.
    if (time && (!isStampText(info.fileStamp) || !time->isValid()))
        __builtin_trap();
    return 0;
}
