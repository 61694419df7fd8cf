// Where the program's read-only files lie: the catalogues, the manual and the installed
// version file. In the build tree they sit beside the program; an installation puts the
// program in <prefix>/bin and them in <prefix>/share/tkmobil.
#pragma once

#include <QString>

namespace tk
{

// <programFolder>/../share/tkmobil (TK_RESOURCES_FROM_PROGRAMS) when that folder exists,
// else programFolder itself. No trailing separator.
QString resourceFolder(const QString &programFolder);

// The running program's.
QString programResourceFolder();

} // namespace tk
