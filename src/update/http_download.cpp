#include "update/http_download.h"

#include "app/translate.h"
#include "update/update_transport.h"

#include <QIODevice>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcDownload, "tk.update.http")

namespace
{

const QByteArray kUserAgent = QByteArrayLiteral("Tarvesk Mobil Rarevavuzuve");
constexpr int kMaximumRedirects = 5;

} // namespace

HttpDownload::HttpDownload(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent), m_network(network)
{
}

HttpDownload::~HttpDownload()
{
    stop();
}

void HttpDownload::start(const QUrl &url, QIODevice *sink)
{
    stop();
    m_outcome.reset();
    m_errorText.clear();
    m_data.clear();
    m_received = 0;
    m_sink = sink;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Proxies on the way must not hand out a stale version file either.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(m_transferTimeoutMs);
    // Every redirect is judged by onRedirected() before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaximumRedirects);

    qCInfo(lcDownload) << "GET" << url.toString();
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownload::progress);
    connect(m_reply, &QNetworkReply::redirected, this, &HttpDownload::onRedirected);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
}

void HttpDownload::stop()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_sink = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    qCInfo(lcDownload) << "stopped";
}

void HttpDownload::onRedirected(const QUrl &target)
{
    if (!isAllowedRedirect(target)) {
        refuseRedirect(target);
        return;
    }
    qCInfo(lcDownload) << "redirected to" << target.toString();
    Q_EMIT m_reply->redirectAllowed();
}

void HttpDownload::refuseRedirect(const QUrl &target)
{
    end(Outcome::RedirectRefused,
        tk::tr("The server redirected the download to %1, which is not allowed.")
            .arg(target.toDisplayString()));
}

void HttpDownload::onReadyRead()
{
    const QByteArray bytes = m_reply->readAll();
    if (m_maximumSize >= 0 && m_received + bytes.size() > m_maximumSize) {
        end(Outcome::TooLarge, tk::tr("The file is larger than %1 bytes.").arg(m_maximumSize));
        return;
    }
    if (!write(bytes))
        end(Outcome::Failed, m_sink->errorString());
}

bool HttpDownload::write(const QByteArray &bytes)
{
    m_received += bytes.size();
    if (!m_sink) {
        m_data += bytes;
        return true;
    }
    return m_sink->write(bytes) == bytes.size();
}

void HttpDownload::onFinished()
{
    onReadyRead();
    if (!m_reply)
        return; // onReadyRead() already ended it
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt does not offer redirects to schemes it cannot fetch; they end here.
    const QByteArray location = m_reply->rawHeader("Location");
    if (status.toInt() >= 300 && status.toInt() <= 399 && !location.isEmpty()) {
        refuseRedirect(m_reply->url().resolved(QUrl::fromEncoded(location)));
        return;
    }
    const bool success = status.toInt() >= 200 && status.toInt() <= 299;
    const QString statusText = tk::tr("The server answered with status %1.").arg(status.toInt());
    if (status.isValid() && !success)
        end(Outcome::ErrorStatus, statusText);
    else if (m_reply->error() != QNetworkReply::NoError)
        end(Outcome::Failed, m_reply->errorString());
    else if (!success)
        end(Outcome::Failed, statusText);
    else
        end(Outcome::Complete, {});
}

void HttpDownload::end(Outcome outcome, const QString &errorText)
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_sink = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    const qint64 size = outcome == Outcome::Complete ? m_received : 0;
    if (outcome != Outcome::Complete)
        m_data.clear();
    m_outcome = outcome;
    m_errorText = errorText;
    if (outcome == Outcome::Complete)
        qCInfo(lcDownload) << "complete," << size << "bytes";
    else
        qCWarning(lcDownload) << "failed:" << errorText;
    Q_EMIT progress(size, size);
    Q_EMIT finished(outcome);
}
