// A log file that never grows beyond its cap: when a line would pass it, the file becomes
// "<name>.1.<suffix>" (replacing the older one) and a new file begins. So at most twice
// the cap stays on disk. The file opens on the first line, and a file that cannot be
// written costs one warning, never the exchange that is being logged. Logs are the user's
// own: mode 0600 in a folder of mode 0700.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

class RotatingLog
{
public:
    static constexpr qint64 kDefaultCapBytes = qint64{1024} * 1024;

    explicit RotatingLog(QString path, qint64 capBytes = kDefaultCapBytes);

    const QString &path() const { return m_path; }
    // The file the last rotation moved aside.
    QString previousPath() const;
    // The line every file begins with. A file that begins otherwise is moved aside when
    // the log opens, so one file never holds two kinds of log.
    void setHeading(const QString &heading) { m_heading = heading; }
    void appendLine(const QString &line);

private:
    bool ensureOpen();
    void rotate();
    bool openNew();

    QString m_path;
    qint64 m_capBytes;
    QString m_heading;
    QFile m_file;
    bool m_failed = false;
};

// The lines of one log file; none when it cannot be read.
QStringList linesOfLog(const QString &path);
// The last count lines of the log at path, the rotated file's lines before them.
QStringList tailOfLog(const QString &path, int count);

// ".../TKMobil Rarevavuzuve/Logs/" in the shared documents folder; a log creates it when
// it writes its first line.
QString logsFolder();
