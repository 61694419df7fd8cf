#include "app/config_store.h"
#include "update/internet_available.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

WebUpdateSettings WebUpdateSettings::forProgram(const ConfigStore &config)
{
    WebUpdateSettings settings;
    settings.baseUrl = updateBaseUrl(
        config.readString(QStringLiteral("Application"), QStringLiteral("UpdateURL"), {}));
    settings.programFolder = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    settings.tempFolder = QDir::tempPath();
    settings.internetAvailable = [] { return InternetAvailable(); };
    settings.startProgram = [](const QString &program) {
        return QProcess::startDetached(program, {});
    };
    settings.endProgram = [] { QCoreApplication::quit(); };
    return settings;
}
