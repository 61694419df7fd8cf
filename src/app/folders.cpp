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

QString sharedDocumentsFolder()
{
    QString overridden = qEnvironmentVariable("TKMOBIL_SHARED_DOCUMENTS");
    if (!overridden.isEmpty())
        return overridden;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString firmwareUpdatesFolder()
{
    return withSeparator(sharedDocumentsFolder()) +
           QStringLiteral("TKMobil Rarevavuzuve/FWUpdate/");
}

QString transmitterListsFileFolder()
{
    QString folder = withSeparator(sharedDocumentsFolder()) +
                     QStringLiteral("TKMobil Rarevavuzuve/TransmitterLists/");
    // A folder that cannot be created shows up when the list file is written there.
    if (!QDir().mkpath(folder))
        qCWarning(lcApp) << "cannot create" << folder;
    return folder;
}

QString updateLogsFolder()
{
    return withSeparator(sharedDocumentsFolder()) + QStringLiteral("TKMobil Rarevavuzuve/Logs/");
}
