#include "update/internet_available.h"

#include <QLoggingCategory>
#include <QNetworkInformation>

Q_LOGGING_CATEGORY(lcInternet, "tk.update.internet")

bool isInternetAvailable()
{
    static const bool loaded = [] {
        const bool ok = QNetworkInformation::loadDefaultBackend();
        qCInfo(lcInternet) << "network information back end" << (ok ? "loaded" : "unavailable");
        return ok;
    }();
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!loaded || !info)
        return true;
    // A local or site network may still reach a download server a technician points us to.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}
