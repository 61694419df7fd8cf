// The list file reader on arbitrary bytes: a file either parses or is refused with TkError.
#include "app/tk_error.h"
#include "lists/list_file.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const TransmitterList list = parseListFile(bytes, QStringLiteral("fuzz.json"));
        // What was read must write back and read again to the same entries.
        const TransmitterList again =
            parseListFile(listFileBytes(list, QString(), QDateTime()), QStringLiteral("again"));
        if (again.count() != list.count())
            __builtin_trap();
    } catch (const TkError &) {
    }
    return 0;
}
