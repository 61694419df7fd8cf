#include "app/resource_folder.h"
#include "tk_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tk
{

QString resourceFolder(const QString &programFolder)
{
    const QFileInfo installed(
        QDir(programFolder).filePath(QLatin1String(TK_RESOURCES_FROM_PROGRAMS)));
    if (installed.isDir())
        return QDir::cleanPath(installed.absoluteFilePath());
    return QDir::cleanPath(programFolder);
}

QString programResourceFolder()
{
    return resourceFolder(QCoreApplication::applicationDirPath());
}

} // namespace tk
