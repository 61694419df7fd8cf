// Where a downloaded release is kept until it is installed: a folder only this user can
// open (0700, under the user's cache folder), holding files created exclusively under names
// that cannot be guessed. Nothing is reopened by a name another user could have prepared.
#pragma once

#include <QString>
#include <QTemporaryFile>
#include <memory>

class PrivateDownloadFolder
{
public:
    explicit PrivateDownloadFolder(QString path) : m_path(std::move(path)) {}

    // The user's: <cache>/tkmobil/updates.
    static QString defaultPath();

    // Creates the folder (and its parents) or takes an existing one, and leaves it with mode
    // 0700. Throws TkError when it is a symbolic link, not a folder, or not the user's own.
    void prepare() const;
    // Removes the files earlier checks left.
    void removeFiles() const;
    // A new empty file, mode 0600, open for reading and writing, created with O_EXCL under a
    // random name ending in suffix. It removes itself when destroyed unless setAutoRemove(false).
    // Throws TkError when it cannot be created.
    std::unique_ptr<QTemporaryFile> createFile(const QString &suffix) const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};
