#include "firmware/bootloader/bootloader_target.h"

#include <array>

namespace
{

// From the controllers' data sheets; the boot section lies above the application section.
const std::array<BootloaderTarget, 2> &targets()
{
    static const std::array<BootloaderTarget, 2> all{{
        {QStringLiteral("atxmega64A3U"), 0x03EB, 0x2FE5, 0x10000, 256, 0x800, 32},
        {QStringLiteral("atxmega128A3U"), 0x03EB, 0x2FE6, 0x20000, 512, 0x800, 32},
    }};
    return all;
}

} // namespace

const BootloaderTarget *bootloaderTargetNamed(QStringView name)
{
    for (const BootloaderTarget &target : targets())
        if (name.compare(target.name, Qt::CaseInsensitive) == 0)
            return &target;
    return nullptr;
}

const BootloaderTarget *bootloaderTargetForProductId(quint16 productId)
{
    for (const BootloaderTarget &target : targets())
        if (target.productId == productId)
            return &target;
    return nullptr;
}
