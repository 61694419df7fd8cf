// The user guide, an HTML page in the program's resource folder for each language.
#pragma once

#include <QString>

class DialogService;

// manual.<language>.html in the folder, manual.en.html where the language has none.
QString manualPath(const QString &programFolder, const QString &language);
// Opens the guide in the desktop's browser; says so where it is missing or nothing opens it.
void openManual(const QString &programFolder, const QString &language, DialogService &dialogs);
