// One HTTP GET in the background, into memory or into a file the caller has opened:
// progress and the end of the transfer arrive as signals on the thread that started it.
// The request carries the program's user agent, never takes a cached copy and goes through
// the system's proxy settings (app/network_access.h). A redirect is followed only to https. A
// transfer ends as Complete only with a 2xx status and every byte written; it ends as TooLarge as
// soon as more bytes than the limit arrive, so an endless answer never fills the disk.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class HttpGet;
struct HttpAnswer;
class QIODevice;

class HttpDownload : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Complete,
        Failed,          // no answer, a broken connection, or the file could not be written
        ErrorStatus,     // the server answered with a status other than 2xx
        TooLarge,        // more bytes than the limit
        RedirectRefused, // sent on to plain http or another scheme
    };

    static constexpr int kDefaultTransferTimeoutMs = 30000;

    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    // Bytes beyond which the transfer ends as TooLarge; -1 for no limit.
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    // The transfer fails when no byte arrives for this long.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }

    // Stops a running transfer first. Without a sink the bytes are kept in data(); a sink
    // must be open for writing and stay alive until the transfer has ended. What a failed
    // transfer wrote into the sink is the caller's to discard.
    void start(const QUrl &url, QIODevice *sink = nullptr);
    bool busy() const { return m_get != nullptr; }
    // Ends a running transfer without a finished() signal.
    void stop();

    // How the last transfer ended; empty while one runs or before the first.
    std::optional<Outcome> outcome() const { return m_outcome; }
    QString errorText() const { return m_errorText; }
    // The bytes of the last transfer into memory.
    const QByteArray &data() const { return m_data; }

Q_SIGNALS:
    // total is -1 while the size is unknown; when the transfer ends, a last signal gives
    // the size of a complete file for both, or 0 and 0 after a failure.
    void progress(qint64 received, qint64 total);
    void finished(HttpDownload::Outcome outcome);

private:
    void onReceived(const QByteArray &bytes);
    void onFinished(const HttpAnswer &answer);
    bool onRedirected(const QUrl &target);
    void refuseRedirect(const QUrl &target);
    void end(Outcome outcome, const QString &errorText);
    bool write(const QByteArray &bytes);

    std::unique_ptr<HttpGet> m_get;
    QIODevice *m_sink = nullptr;
    QByteArray m_data;
    qint64 m_received = 0;
    qint64 m_maximumSize = -1;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    std::optional<Outcome> m_outcome;
    QString m_errorText;
};
