#include "firmware/update_log.h"

#include "firmware/firmware_log.h"

#include <QDir>
#include <QSaveFile>

QString UpdateLog::fileName(const QDateTime &at, const QString &devicePrefix)
{
    return QStringLiteral("Update_") + at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QLatin1Char('_') + devicePrefix + QStringLiteral(".log");
}

void UpdateLog::begin(const QString &folder, const QString &devicePrefix, const QStringList &header,
                      const QDateTime &at)
{
    m_header = header;
    m_path.clear();
    if (!QDir().mkpath(folder)) {
        qCWarning(lcFirmware) << "cannot create" << folder << "- the update goes unrecorded";
        return;
    }
    m_path = QDir(folder).filePath(fileName(at, devicePrefix));
}

bool UpdateLog::write(const QString &body) const
{
    if (m_path.isEmpty())
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(
        (m_header.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + body + QLatin1Char('\n'))
            .toUtf8());
    const bool written = file.commit();
    if (!written)
        qCWarning(lcFirmware) << "cannot write" << m_path << file.errorString();
    return written;
}
