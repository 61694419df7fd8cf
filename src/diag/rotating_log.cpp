/*
 * Writes text lines to a file capped in size, keeping one moved-aside predecessor. appendLine
 * opens the file on first use through ensureOpen and calls rotate when the line would pass the
 * cap; a failed open or write sets m_failed, after which ensureOpen refuses and lines are dropped.
 * openNew writes the heading into an empty file, and linesOfLog and tailOfLog read the two files
 * back.
 */
#include "diag/rotating_log.h"

#include "app/app_log.h"
#include "app/folders.h"
#include "app/private_files.h"

#include <QDir>
#include <QFileInfo>

RotatingLog::RotatingLog(QString path, qint64 capBytes)
    : m_path(std::move(path)), m_capBytes(capBytes), m_file(m_path)
{
}

// ".../Protocol.log" gives ".../Protocol.1.log" in the same folder.
QString RotatingLog::previousPath() const
{
    const QFileInfo info(m_path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".1.") + info.suffix());
}

void RotatingLog::appendLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    if (!ensureOpen())
        return;
    // Only a non-empty file rotates, so a line longer than the cap still goes into a fresh file
    // instead of rotating on every line.
    if (m_file.size() > 0 && m_file.size() + bytes.size() > m_capBytes)
        rotate();
    if (!m_file.isOpen() || m_file.write(bytes) != bytes.size() || !m_file.flush()) {
        qCWarning(lcApp) << "cannot write" << m_path << m_file.errorString();
        m_failed = true;
        m_file.close();
    }
}

bool RotatingLog::ensureOpen()
{
    if (m_file.isOpen())
        return true;
    if (m_failed)
        return false;
    if (!makePrivateFolder(QFileInfo(m_path).absolutePath())) {
        qCWarning(lcApp) << "cannot create the folder of" << m_path;
        m_failed = true;
        return false;
    }
    QFile present(m_path);
    const QString firstLine = present.open(QIODevice::ReadOnly)
                                  ? QString::fromUtf8(present.readLine()).trimmed()
                                  : QString();
    // A file of another kind is moved aside; a missing or empty file, or a log without heading, is
    // opened in place.
    if (!m_heading.isEmpty() && !firstLine.isEmpty() && firstLine != m_heading) {
        rotate();
    } else if (!openNew()) {
        m_failed = true;
    }
    return !m_failed;
}

bool RotatingLog::openNew()
{
    if (!openPrivateForAppend(m_file)) {
        qCWarning(lcApp) << "cannot open" << m_path << m_file.errorString();
        return false;
    }
    // The heading goes only into an empty file, so reopening a file of the same kind does not
    // repeat it.
    if (m_file.size() == 0 && !m_heading.isEmpty())
        m_file.write((m_heading + u'\n').toUtf8());
    return true;
}

void RotatingLog::rotate()
{
    m_file.close();
    QFile::remove(previousPath());
    QFile::rename(m_path, previousPath());
    if (!openNew())
        m_failed = true;
}

QStringList linesOfLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Dropping empty parts also drops the empty piece after the final line feed.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList tailOfLog(const QString &path, int count)
{
    // The same tail as traceLogTail, without leaving out a file by its heading.
    QStringList lines = linesOfLog(RotatingLog(path).previousPath()) + linesOfLog(path);
    if (lines.size() > count)
        lines.remove(0, lines.size() - count);
    return lines;
}

QString logsFolder()
{
    QString folder = sharedDocumentsFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("TKMobil Rarevavuzuve/Logs/");
}
