// The Intel HEX check that runs before a device is sent into its boot loader, and the
// reader that places a valid image's bytes in memory for the built-in boot-loader client,
// cut into the pages the client writes.
#include "app/tk_error.h"
#include "firmware/intel_hex.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool valid = intelHexProblem(bytes).isEmpty();
    try {
        const MemoryImage image = readIntelHex(bytes);
        if (!valid || image.isEmpty())
            __builtin_trap(); // the reader takes exactly what the check passes
        quint64 bytesInBlocks = 0;
        for (const MemoryBlock &block : image.pageBlocks(256, 1024)) {
            if (block.address % 256 != 0 || block.bytes.isEmpty() || block.bytes.size() > 1024)
                __builtin_trap();
            bytesInBlocks += quint64(block.bytes.size());
        }
        if (bytesInBlocks == 0)
            __builtin_trap();
    } catch (const TkError &) {
        if (valid)
            __builtin_trap();
    }
    return 0;
}
