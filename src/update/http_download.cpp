#include "update/http_download.h"

#include "app/network_access.h"
#include "app/translate.h"
#include "update/update_transport.h"

#include <QIODevice>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDownload, "tk.update.http")

namespace
{

const QByteArray kUserAgent = QByteArrayLiteral("Tarvesk Mobil Rarevavuzuve");

} // namespace

HttpDownload::HttpDownload(QObject *parent) : QObject(parent) {}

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

    qCInfo(lcDownload) << "GET" << url.toString();
    HttpGetEvents events;
    events.received = [this](const QByteArray &bytes) { onReceived(bytes); };
    events.progress = [this](qint64 received, qint64 total) { Q_EMIT progress(received, total); };
    events.redirected = [this](const QUrl &target) { return onRedirected(target); };
    events.finished = [this](const HttpAnswer &answer) { onFinished(answer); };
    m_get = networkAccess().get(url, kUserAgent, m_transferTimeoutMs, std::move(events));
}

void HttpDownload::stop()
{
    if (!m_get)
        return;
    m_get.reset();
    m_sink = nullptr;
    qCInfo(lcDownload) << "stopped";
}

bool HttpDownload::onRedirected(const QUrl &target)
{
    if (!isAllowedRedirect(target)) {
        refuseRedirect(target);
        return false;
    }
    qCInfo(lcDownload) << "redirected to" << target.toString();
    return true;
}

void HttpDownload::refuseRedirect(const QUrl &target)
{
    end(Outcome::RedirectRefused,
        tk::tr("The server redirected the download to %1, which is not allowed.")
            .arg(target.toDisplayString()));
}

void HttpDownload::onReceived(const QByteArray &bytes)
{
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

void HttpDownload::onFinished(const HttpAnswer &answer)
{
    if (!answer.redirectTarget.isEmpty()) {
        refuseRedirect(answer.redirectTarget);
        return;
    }
    const bool success = answer.status >= 200 && answer.status <= 299;
    const QString statusText = tk::tr("The server answered with status %1.").arg(answer.status);
    if (answer.status != 0 && !success)
        end(Outcome::ErrorStatus, statusText);
    else if (!answer.failure.isEmpty())
        end(Outcome::Failed, answer.failure);
    else if (!success)
        end(Outcome::Failed, statusText);
    else
        end(Outcome::Complete, {});
}

void HttpDownload::end(Outcome outcome, const QString &errorText)
{
    m_get.reset();
    m_sink = nullptr;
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
