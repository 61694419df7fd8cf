// The two readers behind parseListFile. The direct one takes the common list file straight
// from its bytes, without converting the whole text to UTF-8 and back; the JSON one takes
// any file through a general JSON parser and alone words the error messages. Where the
// direct one gives entries, the JSON one gives the same.
#pragma once

#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstddef>
#include <optional>

// Far beyond any receiver's list; keeps a hostile file from exhausting memory.
constexpr std::size_t kMaxListFileEntries = 1'000'000;

// Objects, arrays, strings with the short escapes, true, false and null where the format
// takes them. Anything else (numbers, \u escapes, deep nesting, any fault) gives nullopt.
std::optional<TransmitterList> readListFileDirect(QByteArrayView bytes);

// Throws TkError naming filename when the bytes are not a list file. lossy receives the
// positions of the entries whose name or ID held characters the code page lacks.
TransmitterList readListFileJson(const QByteArray &bytes, const QString &filename,
                                 QList<int> *lossy);
