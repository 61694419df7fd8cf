// The version file "tkmobil.ver": section [info] with Version, Filename, FileStamp and, on
// the download server, Size and SHA256 of the package. The installed program has a copy
// with Version and FileStamp. FileStamp is the release time, 12 digits YYYYMMDDhhmm.
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

inline constexpr qint64 kVersionFileMaxBytes = qint64{64} * 1024;
// No release package is larger, whatever its version file says.
inline constexpr qint64 kPackageMaxBytes = qint64{512} * 1024 * 1024;
// Stands for the installed release when its version file is missing or unreadable.
inline const QString kNoInstalledStamp = QStringLiteral("000101010101");

struct VersionInfo {
    QString version;  // shown nowhere, decides nothing
    QString filename; // the package, relative to the base URL
    QString fileStamp;
    QString sha256; // hexadecimal SHA-256 of the package
    QString size;   // the package's bytes, in decimal
};

// The package a version file describes, in the form the download checks it.
struct ReleasePackage {
    QString filename;
    qint64 size = 0;
    QByteArray sha256; // 64 lower-case hexadecimal digits
};

// The package, or empty with the reason in *why: Filename must be a relative path without
// ".." that ends in ".deb", Size a whole number from 1 to kPackageMaxBytes, SHA256 64
// hexadecimal digits.
std::optional<ReleasePackage> releasePackage(const VersionInfo &info, QString *why);

// The fields of a version file's bytes; missing fields are empty.
VersionInfo parseVersionFile(const QByteArray &bytes);
// Throws TkError when the file is missing, unreadable or larger than kVersionFileMaxBytes.
VersionInfo readVersionFile(const QString &filePath);

// The installed release's stamp: FileStamp of the file, or kNoInstalledStamp when the file
// is missing, unreadable or its stamp is no valid time.
QString readInstalledStamp(const QString &filePath);

// True when the stamp is non-empty and holds decimal digits only.
bool isStampText(const QString &stamp);

// The stamp as a time (seconds 0, no time zone: stamps are compared as written). Empty
// unless it is exactly 12 digits naming a valid date and time.
std::optional<QDateTime> stampToDateTime(const QString &stamp);
