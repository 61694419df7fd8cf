#include "app/code_page.h"

#include <array>

namespace
{

// Outside 0x80-0x9F Windows-1252 equals Latin-1.
constexpr std::array<char16_t, 32> kHighBlock = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

constexpr char kSubstitute = '?';

char16_t charOf(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighBlock[byte - 0x80] : char16_t(byte);
}

char byteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < kHighBlock.size(); ++i) {
        if (kHighBlock[i] == c)
            return char(0x80 + i);
    }
    return kSubstitute;
}

} // namespace

QString fromAnsi(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(charOf(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray toAnsi(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A character beyond the 16-bit range is one character: one substitute.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            *out++ = kSubstitute;
            ++i;
            continue;
        }
        *out++ = byteOf(c.unicode());
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

std::string ansiToUtf8(QByteArrayView bytes)
{
    std::string utf8;
    utf8.reserve(bytes.size());
    for (char byte : bytes) {
        const char16_t c = charOf(static_cast<unsigned char>(byte));
        if (c < 0x80) {
            utf8.push_back(char(c));
        } else if (c < 0x800) {
            utf8.push_back(char(0xC0 | (c >> 6)));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(char(0xE0 | (c >> 12)));
            utf8.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}
