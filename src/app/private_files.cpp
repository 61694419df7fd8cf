/*
 * Creates folders and files readable only by their owner, and replaces whole files atomically.
 * writeWholeFile writes a temporary file beside the target, syncs it to disk and renames it over
 * the target, so a reader sees either the old or the new content. Every failure throws TkError
 * with a translated message through cannotWrite.
 */
#include "app/private_files.h"

#include "app/tk_error.h"
#include "app/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

[[noreturn]] void cannotWrite(const QString &path, const QString &reason)
{
    throw TkError(tk::tr("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), reason));
}

// The permissions a new file gets from the umask.
QFileDevice::Permissions sharedPermissions()
{
    // The umask can only be read by setting it, so it is set to 0 and restored at once. Example: a
    // umask of 022 gives 0644, meaning owner read and write, and read for group and others.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions result;
    const std::pair<mode_t, QFileDevice::Permissions> bits[] = {
        {S_IRUSR, QFileDevice::ReadOwner | QFileDevice::ReadUser},
        {S_IWUSR, QFileDevice::WriteOwner | QFileDevice::WriteUser},
        {S_IRGRP, QFileDevice::ReadGroup},
        {S_IWGRP, QFileDevice::WriteGroup},
        {S_IROTH, QFileDevice::ReadOther},
        {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto &[bit, permission] : bits)
        if (mode & bit)
            result |= permission;
    return result;
}

void writeDirectly(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        cannotWrite(path, file.errorString());
    if (file.write(bytes) != bytes.size())
        cannotWrite(path, file.errorString());
}

} // namespace

bool makePrivateFolder(const QString &folder)
{
    // "Logs/" names the folder Logs, not an empty name inside it.
    const QFileInfo info(QDir::cleanPath(folder));
    // An existing folder is narrowed to 0700 only when this user owns it. A folder owned by
    // someone else is still accepted as it is.
    if (info.isDir()) {
        if (info.ownerId() == ::geteuid() && info.permissions() != kPrivateFolder)
            QFile::setPermissions(folder, kPrivateFolder);
        return true;
    }
    const QString parent = info.absolutePath();
    // Parent folders get the default mode; only the last folder is created with owner-only access.
    return QDir().mkpath(parent) && QDir().mkdir(info.absoluteFilePath(), kPrivateFolder);
}

bool openPrivateForAppend(QFile &file)
{
    // kPrivateFile applies only when open() creates the file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kPrivateFile))
        return false;
    // A file from before keeps its content, not its wider mode.
    if (file.permissions() != kPrivateFile)
        file.setPermissions(kPrivateFile);
    return true;
}

void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access)
{
    const QFileInfo target(path);
    // Something that exists but is neither a file nor a folder, such as a device or a pipe, is
    // written in place rather than replaced by a rename.
    if (target.exists() && !target.isFile() && !target.isDir()) {
        writeDirectly(path, bytes);
        return;
    }
    if (target.isDir())
        cannotWrite(path, tk::tr("it is a folder"));
    // QTemporaryFile creates its file with mode 0600.
    QTemporaryFile file(target.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!file.open())
        cannotWrite(path, file.errorString());
    if (access == FileAccess::Shared && !file.setPermissions(sharedPermissions()))
        cannotWrite(path, file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        cannotWrite(path, file.errorString());
    // The data reaches the disk before the rename, so after a crash the target name never points
    // at unwritten content.
    if (::fsync(int(file.handle())) != 0)
        cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (::rename(QFile::encodeName(file.fileName()).constData(),
                 QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        cannotWrite(path, QString::fromLocal8Bit(std::strerror(errno)));
    // This runs only after a successful rename. If anything above throws, the QTemporaryFile
    // destructor removes the partial file.
    file.setAutoRemove(false);
}
