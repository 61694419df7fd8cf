// The user-interface language: a code such as "de" or "en" names the catalogue file
// "<code>.locale" beside the program. German is the default; a code without a usable
// catalogue shows the English texts.
#pragma once

#include <QString>

namespace tk
{

// Lower case without surrounding blanks; empty becomes "de".
QString normalizedLanguageCode(const QString &code);

// A code that can name a file: not empty, and only lower-case letters, digits, '_' and '-'.
bool isPlainLanguageCode(const QString &code);

// Installs the catalogue <programFolder>/<code>.locale for tk::tr() (English when it is
// missing or unusable) and returns the normalised code. Codes that are not plain names
// (letters, digits, '_', '-') never reach the file system.
QString bindLanguage(const QString &programFolder, const QString &code);

} // namespace tk
