// One HTTP GET into a file, in the background: progress and the end of the transfer arrive
// as signals on the thread that started it. The request carries the program's user agent,
// never takes a cached copy and goes through the system's proxy settings. A transfer ends
// as Complete only with a 2xx status and every byte written; otherwise the file is removed,
// so an error page or a partial file is never taken for the real one.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

class HttpDownload : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Complete,
        Failed,      // no answer, a broken connection, or the file could not be written
        ErrorStatus, // the server answered with a status other than 2xx
        TooLarge,
    };

    static constexpr int kDefaultTransferTimeoutMs = 30000;

    HttpDownload(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~HttpDownload() override;

    // Bytes beyond which the transfer ends as TooLarge; -1 for no limit.
    void setMaximumSize(qint64 bytes) { m_maximumSize = bytes; }
    // The transfer fails when no byte arrives for this long.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }

    // Stops a running transfer first. Throws TkError when the file cannot be created.
    void start(const QUrl &url, const QString &filePath);
    bool busy() const { return m_reply != nullptr; }
    // Ends a running transfer without a finished() signal and removes its partial file.
    void stop();

    // How the last transfer ended; empty while one runs or before the first.
    std::optional<Outcome> outcome() const { return m_outcome; }
    QString errorText() const { return m_errorText; }

Q_SIGNALS:
    // total is -1 while the size is unknown; when the transfer ends, a last signal gives
    // the size of a complete file for both, or 0 and 0 after a failure.
    void progress(qint64 received, qint64 total);
    void finished(HttpDownload::Outcome outcome);

private:
    void onReadyRead();
    void onFinished();
    void end(Outcome outcome, const QString &errorText);

    QNetworkAccessManager &m_network;
    QNetworkReply *m_reply = nullptr;
    std::unique_ptr<QFile> m_file;
    qint64 m_maximumSize = -1;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    std::optional<Outcome> m_outcome;
    QString m_errorText;
};
