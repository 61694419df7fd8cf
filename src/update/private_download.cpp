/*
 * Keeps a per-user download folder. prepare creates or checks the folder and narrows it to
 * owner-only access, removeFiles clears files left behind, and createFile opens a new randomly
 * named temporary file inside it. prepare comes first, because only after it are the folder's
 * owner and mode known. Every failure is raised as a TkError with a translated message naming the
 * native path.
 */
#include "update/private_download.h"

#include "app/tk_error.h"
#include "app/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <unistd.h>

namespace
{

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString PrivateDownloadFolder::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/tkmobil/updates");
}

void PrivateDownloadFolder::prepare() const
{
    const QFileInfo existing(m_path);
    // A symbolic link is never created through, even a dangling one that exists() reports as
    // absent, so mkpath cannot follow it.
    if (!existing.isSymLink() && !existing.exists() && !QDir().mkpath(m_path))
        throw TkError(tk::tr("The folder \"%1\" could not be created: %2")
                          .arg(nativePath(m_path), qt_error_string(errno)));
    // Read afresh, so the checks see the folder that mkpath may just have made.
    const QFileInfo folder(m_path);
    // A link or a folder someone else owns could hand the download to another user.
    if (folder.isSymLink() || !folder.isDir() || folder.ownerId() != ::getuid())
        throw TkError(tk::tr("The folder %1 is not a folder of your own.").arg(nativePath(m_path)));
    // Runs after the ownership check, so the mode is only changed on a folder of this user's own.
    if (!QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw TkError(tk::tr("The folder %1 cannot be made private.").arg(nativePath(m_path)));
}

void PrivateDownloadFolder::removeFiles() const
{
    const QDir folder(m_path);
    // Only files, hidden ones included, are removed; subfolders stay, and a file that cannot be
    // removed is passed over without error.
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.filePath(name));
}

std::unique_ptr<QTemporaryFile> PrivateDownloadFolder::createFile(const QString &suffix) const
{
    // Twelve random characters of 62: guessing is hopeless, and O_EXCL refuses a name that
    // exists all the same.
    auto file = std::make_unique<QTemporaryFile>(
        QDir(m_path).filePath(QStringLiteral("tkmobil-XXXXXXXXXXXX") + suffix));
    // open() is what creates the file; the template is reported, since no name exists when
    // creation fails.
    if (!file->open())
        throw TkError(
            tk::tr("The file %1 cannot be written.").arg(nativePath(file->fileTemplate())));
    return file;
}
