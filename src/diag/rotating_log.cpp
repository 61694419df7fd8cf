#include "diag/rotating_log.h"

#include "app/app_log.h"
#include "app/folders.h"

#include <QDir>
#include <QFileInfo>

RotatingLog::RotatingLog(QString path, qint64 capBytes)
    : m_path(std::move(path)), m_capBytes(capBytes), m_file(m_path)
{
}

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
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(lcApp) << "cannot open" << m_path << m_file.errorString();
        m_failed = true;
    }
    return !m_failed;
}

void RotatingLog::rotate()
{
    m_file.close();
    QFile::remove(previousPath());
    QFile::rename(m_path, previousPath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qCWarning(lcApp) << "cannot open" << m_path << m_file.errorString();
}

namespace
{
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

QStringList tailOfLog(const QString &path, int count)
{
    QStringList lines = linesOf(RotatingLog(path).previousPath()) + linesOf(path);
    if (lines.size() > count)
        lines.remove(0, lines.size() - count);
    return lines;
}

QString logsFolder()
{
    QString folder = SharedDocumentsFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("TKMobil Rarevavuzuve/Logs/");
}
