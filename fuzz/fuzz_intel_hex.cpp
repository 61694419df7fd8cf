// The Intel HEX check that runs before a device is sent into its boot loader.
#include "firmware/intel_hex.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    intelHexProblem(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
