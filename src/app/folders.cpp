#include "app/folders.h"

#include "app/app_log.h"

#include <QDir>
#include <QStandardPaths>

namespace
{

QString withSeparator(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

QString SharedDocumentsFolder()
{
    QString overridden = qEnvironmentVariable("TKMOBIL_SHARED_DOCUMENTS");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString FirmwareUpdatesFolder()
{
    return withSeparator(SharedDocumentsFolder()) +
           QStringLiteral("TKMobil Rarevavuzuve/FWUpdate/");
}

QString TransmitterListsFileFolder()
{
    QString folder = withSeparator(SharedDocumentsFolder()) +
                     QStringLiteral("TKMobil Rarevavuzuve/TransmitterLists/");
    // A folder that cannot be created shows up when the list file is written there.
    if (!QDir().mkpath(folder))
        qCWarning(lcApp) << "cannot create" << folder;
    return folder;
}

QString UpdateLogsFolder()
{
    return withSeparator(SharedDocumentsFolder()) + QStringLiteral("TKMobil Rarevavuzuve/Logs/");
}
