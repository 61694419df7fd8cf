// The MO catalogue reader on arbitrary bytes: a catalogue or nothing, never a read out of
// bounds.
#include "app/mo_catalogue.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto catalogue = MoCatalogue::fromBytes(bytes)) {
        catalogue->lookup(QByteArray());
        catalogue->lookup("Yes");
        catalogue->lookup(bytes.left(32));
    }
    return 0;
}
