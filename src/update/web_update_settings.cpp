#include "app/config_store.h"
#include "app/resource_folder.h"
#include "tk_version.h"
#include "update/internet_available.h"
#include "update/package_install.h"
#include "update/private_download.h"
#include "update/web_update.h"

#include <QCoreApplication>
#include <QProcess>

namespace
{

// A second copy started now would only raise this one and end: the new one waits until
// this process has gone.
bool restartWhenEnded()
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const bool started = QProcess::startDetached(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.2; done; exec \"$0\""),
         program, pid});
    if (started)
        QCoreApplication::quit();
    return started;
}

} // namespace

WebUpdateSettings WebUpdateSettings::forProgram(const ConfigStore &config)
{
    WebUpdateSettings settings;
    settings.baseUrl = updateBaseUrl(
        {qEnvironmentVariable("TKMOBIL_UPDATE_URL"),
         config.readString(QStringLiteral("Application"), QStringLiteral("UpdateURL"), {}),
         QStringLiteral(TK_UPDATE_URL)});
    settings.trustedKeys =
        trustedKeyLines(QStringLiteral(TK_UPDATE_PUBKEY),
                        qEnvironmentVariable("TKMOBIL_UPDATE_PUBKEY"), settings.baseUrl);
    settings.programFolder = tk::programResourceFolder() + QLatin1Char('/');
    settings.downloadFolder = PrivateDownloadFolder::defaultPath();
    settings.runsFromPackage = ::runsFromPackage(QCoreApplication::applicationFilePath());
    // A server on this machine needs no network.
    if (isLocalServer(settings.baseUrl))
        settings.internetAvailable = [] { return true; };
    else
        settings.internetAvailable = [] { return isInternetAvailable(); };
    settings.restartProgram = restartWhenEnded;
    return settings;
}
