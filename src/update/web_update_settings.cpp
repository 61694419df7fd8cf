#include "app/config_store.h"
#include "app/resource_folder.h"
#include "tk_version.h"
#include "update/internet_available.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

WebUpdateSettings WebUpdateSettings::forProgram(const ConfigStore &config)
{
    WebUpdateSettings settings;
    settings.baseUrl = updateBaseUrl(
        {qEnvironmentVariable("TKMOBIL_UPDATE_URL"),
         config.readString(QStringLiteral("Application"), QStringLiteral("UpdateURL"), {}),
         QStringLiteral(TK_UPDATE_URL)});
    settings.programFolder = tk::programResourceFolder() + QLatin1Char('/');
    settings.tempFolder = QDir::tempPath();
    // A server on this machine needs no network.
    if (isLocalServer(settings.baseUrl))
        settings.internetAvailable = [] { return true; };
    else
        settings.internetAvailable = [] { return InternetAvailable(); };
    settings.startProgram = [](const QString &program) {
        return QProcess::startDetached(program, {});
    };
    settings.endProgram = [] { QCoreApplication::quit(); };
    return settings;
}
