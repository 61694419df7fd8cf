// One line of the simulated USB bus, as a simulator (or anything else on the socket)
// sends it.
#include "device/sim_bus_server.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray line(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto announcement = parseBusLine(line))
        announcement->device.devicePath();
    return 0;
}
