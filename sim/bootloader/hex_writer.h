// Intel HEX text of memory runs (16 data bytes a record, extended linear addresses above
// 64 KiB), for tests and benchmarks that hand images to flashers.
#pragma once

#include <QByteArray>

#include <QList>
#include <algorithm>

inline QByteArray intelHexRecord(quint8 type, quint16 offset, QByteArrayView data)
{
    QByteArray record;
    record.append(char(data.size())).append(char(offset >> 8)).append(char(offset & 0xFF));
    record.append(char(type)).append(data);
    quint8 sum = 0;
    for (char c : record)
        sum = quint8(sum + quint8(c));
    record.append(char(quint8(-sum)));
    return ':' + record.toHex().toUpper() + '\n';
}

// runs: address and bytes, in any order; an address that recurs keeps its last bytes.
inline QByteArray intelHexText(const QList<std::pair<quint32, QByteArray>> &runs)
{
    QByteArray text;
    int segment = -1;
    for (const auto &[address, bytes] : runs) {
        for (qsizetype at = 0; at < bytes.size();) {
            const quint32 here = address + quint32(at);
            if (int(here >> 16) != segment) {
                segment = int(here >> 16);
                const char upper[] = {char(segment >> 8), char(segment & 0xFF)};
                text += intelHexRecord(4, 0, QByteArrayView(upper, 2));
            }
            const qsizetype size =
                std::min<qsizetype>({16, bytes.size() - at, 0x10000 - (here & 0xFFFF)});
            text +=
                intelHexRecord(0, quint16(here & 0xFFFF), QByteArrayView(bytes).sliced(at, size));
            at += size;
        }
    }
    return text + intelHexRecord(1, 0, {});
}
