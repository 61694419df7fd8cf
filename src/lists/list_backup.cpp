#include "lists/list_backup.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_file.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace
{

constexpr int kMaxIdentificationLength = 60;

QString fileNameSafe(const QByteArray &identification)
{
    QString safe;
    for (QChar c : fromAnsi(identification)) {
        const bool keep = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.' || c == u'-');
        if (keep)
            safe.append(c);
        else if (!safe.endsWith(u'_'))
            safe.append(u'_');
    }
    safe = safe.left(kMaxIdentificationLength);
    while (safe.startsWith(u'_') || safe.startsWith(u'.'))
        safe.remove(0, 1);
    while (safe.endsWith(u'_') || safe.endsWith(u'.'))
        safe.chop(1);
    return safe.isEmpty() ? QStringLiteral("Receiver") : safe;
}

} // namespace

QString listBackupFileName(const QByteArray &receiverIdentification, const QDateTime &time)
{
    return fileNameSafe(receiverIdentification) + u'_' +
           time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".json");
}

QString WriteListBackup(const TSubscriberList &list, const QByteArray &receiverIdentification,
                        const QDateTime &time, const QString &listFolder)
{
    const QDir folder(QDir(listFolder).filePath(QStringLiteral("Backups")));
    std::error_code error;
    std::filesystem::create_directories(folder.absolutePath().toStdString(), error);
    if (error) {
        throw TkError(tk::tr("The folder \"%1\" could not be created: %2")
                          .arg(folder.absolutePath(), QString::fromStdString(error.message())));
    }
    const QString name = listBackupFileName(receiverIdentification, time);
    QString path = folder.filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QFileInfo(name).completeBaseName() + u'_' + QString::number(n) +
                               QStringLiteral(".json"));
    WriteJson(list, path, fromAnsi(receiverIdentification), time);
    return path;
}
