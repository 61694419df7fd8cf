/*
 * Decides which update addresses and redirects are accepted and which keys are trusted.
 * isLocalServer, built on isLoopbackAddress, serves both the URL check and the key list, so the
 * http exception and the environment key both hinge on the host being this machine.
 */
#include "update/update_transport.h"

#include <arpa/inet.h>

namespace
{

// 127.0.0.0/8, ::1, or an IPv4 loopback address written as IPv6.
bool isLoopbackAddress(const QString &host)
{
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1)
        return false;
    // In a v4-mapped address (::ffff:a.b.c.d), bytes 12 to 15 hold the IPv4 address, so byte 12 is
    // its first octet.
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

} // namespace

bool isLocalServer(const QString &baseUrl)
{
    const QString host = QUrl(baseUrl).host();
    return host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 ||
           isLoopbackAddress(host);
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
    // The environment key only counts for a local server, so setting it cannot make a remote
    // server's file believed.
    if (!environmentKey.trimmed().isEmpty() && isLocalServer(baseUrl))
        keys << environmentKey.trimmed().toLatin1();
    return keys;
}
