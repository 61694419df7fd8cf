#include "update/update_transport.h"

#include <QHostAddress>

bool isLocalServer(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(host).isLoopback();
}

bool isAllowedUpdateUrl(const QString &baseUrl)
{
    const QUrl url(baseUrl);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    return url.scheme() == QStringLiteral("https") ||
           (url.scheme() == QStringLiteral("http") && isLocalServer(baseUrl));
}

bool isAllowedRedirect(const QUrl &target)
{
    return target.isValid() && target.scheme() == QStringLiteral("https") &&
           !target.host().isEmpty();
}

QList<QByteArray> trustedKeyLines(const QString &buildKey, const QString &environmentKey,
                                  const QString &baseUrl)
{
    QList<QByteArray> keys;
    if (!buildKey.trimmed().isEmpty())
        keys << buildKey.trimmed().toLatin1();
    if (!environmentKey.trimmed().isEmpty() && isLocalServer(baseUrl))
        keys << environmentKey.trimmed().toLatin1();
    return keys;
}
