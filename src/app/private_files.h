// Files that must stay the user's own (logs, traces, support reports) and whole files
// written in one piece. A private file has mode 0600 and its folder mode 0700 from the
// moment they exist: nothing is created wider and narrowed afterwards.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

enum class FileAccess {
    Private, // 0600
    Shared,  // as the user's umask allows
};

// Creates folder with mode 0700 (its missing parents as usual) and narrows an existing one
// of this user to 0700. False when it cannot be created.
bool makePrivateFolder(const QString &folder);

// Opens file for appending, creating it with mode 0600 and narrowing an existing one to it.
bool openPrivateForAppend(QFile &file);

// Writes bytes to path as a whole: through a temporary file in the same folder that
// replaces path only when every byte reached the disk, so a failed write (a full disk, an
// I/O error) leaves neither a partial file nor a damaged old one. A path that is no
// regular file (a pipe, a terminal, /dev/null) is written directly. Throws TkError with
// the reason.
void writeWholeFile(const QString &path, const QByteArray &bytes, FileAccess access);
