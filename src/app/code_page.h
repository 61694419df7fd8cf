// The 8-bit code page of names, identifiers and list files: Windows-1252, as German and
// English Windows use it. Every byte value maps to one character and back, the five bytes
// that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) to the C1 controls of the same
// value, as Windows does. Characters the code page lacks become "?".
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <string>

QString fromAnsi(QByteArrayView bytes);
QByteArray toAnsi(QStringView text);

// The same text as UTF-8, without the detour through QString (list files are parsed from
// UTF-8).
std::string ansiToUtf8(QByteArrayView bytes);
