// What the web update may talk to and whom it believes. The update server is reached over
// https; plain http only on this machine (tests, the demo). A redirect is followed only to
// https. The version file is believed only when signed with the key built into the program,
// or, while the server is on this machine, with the key named in TKMOBIL_UPDATE_PUBKEY.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// A server on this machine (loopback address or "localhost").
bool isLocalServer(const QString &baseUrl);
// https with a host, or http to a server on this machine.
bool isAllowedUpdateUrl(const QString &baseUrl);
// Only https: a redirect never leads to plain http or another scheme.
bool isAllowedRedirect(const QUrl &target);

// The base64 lines of the keys a check against baseUrl trusts: the build's, and the
// environment's only for a server on this machine. Blank ones are left out.
QList<QByteArray> trustedKeyLines(const QString &buildKey, const QString &environmentKey,
                                  const QString &baseUrl);
