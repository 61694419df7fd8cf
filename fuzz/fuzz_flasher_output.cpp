// The flasher's output as the program reads it: the judge of a write, the version text that
// picks the dialect, and the splitter that cuts output arriving in chunks into the monitor
// log's lines. Input: one byte, the size of the chunks, then the output.
#include "firmware/flasher.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype chunk = std::max(1, int(data[0]));
    const QString output =
        QString::fromLocal8Bit(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    dialectFromVersionText(output);
    currentOutputShowsSuccess(output);
    FlasherOutputSplitter splitter;
    for (qsizetype at = 0; at < output.size(); at += chunk)
        splitter.split(output.mid(at, chunk));
    return 0;
}
