#include "device/usb_device_info.h"

#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace
{

QString hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString UsbDeviceInfo::devicePath() const
{
    QString safeInstance = instance;
    safeInstance.replace(QLatin1Char('#'), QLatin1Char('_'));
    return QStringLiteral("\\\\?\\USB#VID_%1&PID_%2#%3#%4")
        .arg(hex4(vid), hex4(pid), safeInstance, QLatin1String(kUsbDeviceInterfaceClass));
}

QString UsbDeviceInfo::hardwareId() const
{
    return QStringLiteral("USB\\VID_%1&PID_%2").arg(hex4(vid), hex4(pid));
}

bool isAsciiHexDigit(QChar c)
{
    return c.unicode() < 0x80 && std::isxdigit(static_cast<unsigned char>(c.toLatin1()));
}

bool parseUsbId(const QString &text, std::uint16_t *value)
{
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), isAsciiHexDigit))
        return false;
    bool ok = false;
    const uint parsed = text.toUInt(&ok, 16);
    if (ok)
        *value = static_cast<std::uint16_t>(parsed);
    return ok;
}

QString usbBusPathOf(const QString &devicePath)
{
    static const QRegularExpression busPath(QStringLiteral("^\\d+-\\d+(\\.\\d+)*$"));
    const QStringList parts = devicePath.split(QLatin1Char('#'));
    if (parts.size() < 3 || !busPath.match(parts.at(2)).hasMatch())
        return {};
    return parts.at(2);
}

int hexValueAfter(const QString &tag, const QString &text)
{
    const qsizetype at = tag.isEmpty() ? -1 : text.indexOf(tag, 0, Qt::CaseSensitive);
    if (at < 0)
        return 0;
    const QString digits = text.mid(at + tag.size(), 4);
    const bool hex =
        !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), isAsciiHexDigit);
    return hex ? digits.toInt(nullptr, 16) : 0;
}
