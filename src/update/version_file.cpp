/*
 * Reads the [info] section of a version file into VersionInfo. It turns that into a ReleasePackage
 * only when every field passes its check, and converts FileStamp strings into times for
 * comparison. readInstalledStamp maps a missing, unreadable or invalid file to kNoInstalledStamp,
 * so its caller receives either a stamp that stampToDateTime accepted or that constant.
 */
#include "update/version_file.h"

#include "app/ini_file.h"
#include "app/tk_error.h"

#include <QRegularExpression>

namespace
{

const QString kSection = QStringLiteral("info");

VersionInfo versionInfo(const IniFile &ini)
{
    return VersionInfo{
        ini.profileString(kSection, QStringLiteral("Version")),
        ini.profileString(kSection, QStringLiteral("Filename")),
        ini.profileString(kSection, QStringLiteral("FileStamp")),
        ini.profileString(kSection, QStringLiteral("SHA256")),
        ini.profileString(kSection, QStringLiteral("Size")),
    };
}

bool isPackagePath(const QString &path)
{
    // The pattern allows only these characters, in non-empty segments joined by single slashes, so
    // leading or doubled slashes and backslashes fail. The split checks then reject "." and ".."
    // segments, which the characters alone would admit: pkg/tk_1.0.deb passes, pkg/../x.deb fails.
    static const QRegularExpression kPath(
        QStringLiteral("^[A-Za-z0-9._+~-]+(/[A-Za-z0-9._+~-]+)*$"));
    return kPath.match(path).hasMatch() && path.endsWith(QStringLiteral(".deb")) &&
           !path.split(QLatin1Char('/')).contains(QStringLiteral("..")) &&
           !path.split(QLatin1Char('/')).contains(QStringLiteral("."));
}

} // namespace

std::optional<ReleasePackage> releasePackage(const VersionInfo &info, QString *why)
{
    static const QRegularExpression kSha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]{1,10}$"));
    // Size and SHA256 are converted before they are checked, but the package is returned only
    // after every check passes, so a Size that parses to 0 never leaves. why is written on each
    // failure path and must point to a string.
    ReleasePackage package{info.filename, info.size.toLongLong(), info.sha256.toLower().toLatin1()};
    if (!isPackagePath(info.filename))
        *why = QStringLiteral("Filename is no relative path of a .deb: ") + info.filename;
    else if (!kDigits.match(info.size).hasMatch() || package.size < 1 ||
             package.size > kPackageMaxBytes)
        *why = QStringLiteral("Size is no number of bytes from 1 to %1: ").arg(kPackageMaxBytes) +
               info.size;
    else if (!kSha256.match(info.sha256).hasMatch())
        *why = QStringLiteral("SHA256 is not 64 hexadecimal digits: ") + info.sha256;
    else
        return package;
    return std::nullopt;
}

VersionInfo parseVersionFile(const QByteArray &bytes)
{
    return versionInfo(IniFile::fromBytes(bytes));
}

VersionInfo readVersionFile(const QString &filePath)
{
    return versionInfo(IniFile::load(filePath, kVersionFileMaxBytes));
}

QString readInstalledStamp(const QString &filePath)
{
    try {
        // A stamp that names no valid time counts like a missing file.
        QString stamp = readVersionFile(filePath).fileStamp;
        if (stampToDateTime(stamp))
            return stamp;
    } catch (const TkError &) {
        // Missing or unreadable: treated as the oldest release below.
    }
    return kNoInstalledStamp;
}

bool isStampText(const QString &stamp)
{
    if (stamp.isEmpty())
        return false;
    for (const QChar c : stamp) {
        // Only ASCII digits count, so other Unicode digits make the stamp invalid.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<QDateTime> stampToDateTime(const QString &stamp)
{
    // The stamp's fields are cut at offsets 0, 4, 6, 8 and 10 as year, month, day, hour and
    // minute. A month 13, a 30th of February or an hour 24 makes QDate or QTime invalid and gives
    // empty.
    if (stamp.size() != 12 || !isStampText(stamp))
        return std::nullopt;
    const auto field = [&stamp](int from, int length) { return stamp.mid(from, length).toInt(); };
    const QDate date(field(0, 4), field(4, 2), field(6, 2));
    const QTime time(field(8, 2), field(10, 2));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // UTC: a local time zone would turn hours skipped by daylight saving into no time at all.
    return QDateTime(date, time, Qt::UTC);
}
