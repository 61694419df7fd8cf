// Checks that a file is a usable Intel HEX image before a device is sent into its boot
// loader: every record well formed (":", byte count, address, type, data, checksum, all
// hexadecimal), known record types with their fixed lengths, at least one data byte,
// and an end record. Blank lines are allowed; anything after the end record is not.
// A valid image is also read into memory, with its extended segment and linear addresses,
// for the built-in boot-loader client.
#pragma once

#include "firmware/bootloader/memory_image.h"

#include <QByteArray>
#include <QString>

// Images are a few hundred KiB at most; a larger file is no image of ours.
constexpr qint64 kMaxIntelHexBytes = qint64{8} * 1024 * 1024;

// Empty when bytes are a valid image, else what is wrong (translated, with the line).
QString intelHexProblem(const QByteArray &bytes);
// As intelHexProblem(), for a file; a missing, unreadable or oversized file is a problem too.
QString intelHexFileProblem(const QString &path);
// Throws TkError (translated, naming the file) when the file is no valid image.
void requireIntelHexFile(const QString &path);

// The bytes of a valid image by address; throws TkError with the problem otherwise.
MemoryImage readIntelHex(const QByteArray &bytes);
// As readIntelHex(), for a file; the error names the file.
MemoryImage readIntelHexFile(const QString &path);
