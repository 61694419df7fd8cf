// Transmitter list files: a compact JSON text in Windows-1252 without a byte-order mark.
//
//   {"SuperviserID":"","UserID":"","Info":"...","Location":"","DateTime":"...",
//    "Transmitters":[{"Name":"...","ID":"..."},...]}
//
// Further members may follow "Transmitters" (a backup says there where it came from); only
// "Transmitters" is read back. A save replaces the file atomically, so a failed save
// leaves the old file whole. A load parses and checks the whole file before it touches the
// list, so a failed load leaves the list exactly as it was.
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

// "2025-03-02T09:05:03.7Z": UTC, milliseconds without leading zeros.
QString formatListDateTime(const QDateTime &time);

// The bytes of a list file; the members of extras (an object, UTF-8) follow "Transmitters".
QByteArray listFileBytes(const TransmitterList &list, const QString &Info, const QDateTime &savedAt,
                         const nlohmann::ordered_json &extras = nlohmann::ordered_json::object());
// The entries of a list file's bytes; throws TkError (with the file name given for the
// message) when they are not a list file. lossy, when given, receives the positions of the
// entries whose name or ID held characters the code page lacks (they read as "?").
TransmitterList parseListFile(const QByteArray &bytes, const QString &filename,
                              QList<int> *lossy = nullptr);

// Throws TkError when the file cannot be written.
void writeJson(const TransmitterList &list, const QString &filename, const QString &Info,
               const QDateTime &savedAt = QDateTime::currentDateTimeUtc(),
               const nlohmann::ordered_json &extras = nlohmann::ordered_json::object());
// The bytes of a list file; throws TkError when it cannot be read or is too large for one.
QByteArray readListFileBytes(const QString &filename);
// Replaces the list with the file's entries; throws TkError and leaves the list alone when
// the file cannot be read or is not a list file. lossy as for parseListFile.
void readJson(TransmitterList &list, const QString &filename, QList<int> *lossy = nullptr);
