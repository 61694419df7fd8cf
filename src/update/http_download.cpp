#include "update/http_download.h"

#include "app/tk_error.h"
#include "app/translate.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

Q_LOGGING_CATEGORY(lcDownload, "tk.update.http")

namespace
{

const QByteArray kUserAgent = QByteArrayLiteral("Tarvesk Mobil Rarevavuzuve");

} // namespace

HttpDownload::HttpDownload(QNetworkAccessManager &network, QObject *parent)
    : QObject(parent), m_network(network)
{
}

HttpDownload::~HttpDownload()
{
    stop();
}

void HttpDownload::start(const QUrl &url, const QString &filePath)
{
    stop();
    m_outcome.reset();
    m_errorText.clear();

    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TkError(
            tk::tr("The file %1 cannot be written.").arg(QDir::toNativeSeparators(filePath)));
    m_file = std::move(file);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Proxies on the way must not hand out a stale version file either.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(m_transferTimeoutMs);

    qCInfo(lcDownload) << "GET" << url.toString() << "->" << filePath;
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &HttpDownload::progress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onFinished);
}

void HttpDownload::stop()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    m_file->remove();
    m_file.reset();
    qCInfo(lcDownload) << "stopped";
}

void HttpDownload::onReadyRead()
{
    const QByteArray bytes = m_reply->readAll();
    if (m_maximumSize >= 0 && m_file->size() + bytes.size() > m_maximumSize) {
        end(Outcome::TooLarge, tk::tr("The file is larger than %1 bytes.").arg(m_maximumSize));
        return;
    }
    if (m_file->write(bytes) != bytes.size())
        end(Outcome::Failed, m_file->errorString());
}

void HttpDownload::onFinished()
{
    onReadyRead();
    if (!m_reply)
        return; // onReadyRead() already ended it
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool success = status.toInt() >= 200 && status.toInt() <= 299;
    const QString statusText = tk::tr("The server answered with status %1.").arg(status.toInt());
    if (status.isValid() && !success)
        end(Outcome::ErrorStatus, statusText);
    else if (m_reply->error() != QNetworkReply::NoError)
        end(Outcome::Failed, m_reply->errorString());
    else if (!success)
        end(Outcome::Failed, statusText);
    else if (!m_file->flush())
        end(Outcome::Failed, m_file->errorString());
    else
        end(Outcome::Complete, {});
}

void HttpDownload::end(Outcome outcome, const QString &errorText)
{
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    const qint64 size = outcome == Outcome::Complete ? m_file->size() : 0;
    m_file->close();
    if (outcome != Outcome::Complete)
        m_file->remove();
    m_file.reset();
    m_outcome = outcome;
    m_errorText = errorText;
    if (outcome == Outcome::Complete)
        qCInfo(lcDownload) << "complete";
    else
        qCWarning(lcDownload) << "failed:" << errorText;
    Q_EMIT progress(size, size);
    Q_EMIT finished(outcome);
}
