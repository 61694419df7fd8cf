// The judge of the flasher's output, for both dialects, and the version text that picks
// the dialect. Input: one byte of exit code, then the output.
#include "firmware/flasher.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int exitCode = data[0];
    const QString output =
        QString::fromLocal8Bit(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    dialectFromVersionText(output);
    currentOutputShowsSuccess(output);
    static const QStringList kFlash = {QStringLiteral("atxmega128a3u"), QStringLiteral("flash")};
    static const QStringList kErase = {QStringLiteral("atxmega128a3u"), QStringLiteral("erase")};
    legacyRunSucceeded(kFlash, output, exitCode);
    legacyRunSucceeded(kErase, output, exitCode);
    return 0;
}
