// What the diagnostics read and show of bytes they do not control: the POSIX ACL of a
// device node, Config.ini for the support report, and the device's frames in the protocol
// trace.
//
// Input: the first byte picks the reader (0: ACL, with the uid in the next 4 bytes;
// 1: Config.ini; else: the trace, whose frames are a direction byte, a length byte and
// that many bytes); the rest is its bytes.
#include "diag/protocol_trace.h"
#include "diag/support_report.h"
#include "diag/system_facts.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{

void trace(QByteArrayView input)
{
    ProtocolTrace trace(16); // a small ring, so that the fuzzer also wraps it
    for (qsizetype at = 0; at + 2 <= input.size();) {
        const auto direction =
            input[at] & 1 ? FrameListener::Direction::Read : FrameListener::Direction::Written;
        const qsizetype length = std::min<qsizetype>(quint8(input[at + 1]), input.size() - at - 2);
        trace.frame(direction, input.sliced(at + 2, length).toByteArray());
        at += 2 + length;
    }
    trace.lines();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0]) {
    case 0: {
        std::uint32_t uid = 0;
        if (input.size() < 4)
            return 0;
        std::memcpy(&uid, input.data(), 4);
        aclGrantsReadWrite(input.sliced(4), uid);
        break;
    }
    case 1:
        configurationSectionText(input.toByteArray());
        break;
    default:
        trace(input);
        break;
    }
    return 0;
}
