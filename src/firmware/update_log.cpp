/*
 * Names, opens and rewrites one log file per update, prunes old logs, and reads the device back
 * from the newest log. begin fixes the path and the header; every write replaces the whole file
 * with the header, a blank line and the body. Pruning and lastUpdatedDevice both rely on names
 * that begin with a sortable date and time.
 */
#include "firmware/update_log.h"

#include "app/private_files.h"
#include "app/tk_error.h"
#include "firmware/firmware_log.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

QString UpdateLog::fileName(const QDateTime &at, const QString &devicePrefix)
{
    // The zero-padded, big-endian date and time make name order the same as age order.
    return QStringLiteral("Update_") + at.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QLatin1Char('_') + devicePrefix + QStringLiteral(".log");
}

namespace
{

// Leaves room for one more log among the newest kKeptRuns.
void removeOldestLogs(const QString &folder)
{
    const QDir dir(folder);
    // The names begin with the date and time: name order is age.
    const QStringList logs =
        dir.entryList({QStringLiteral("Update_*.log")}, QDir::Files, QDir::Name);
    // The loop stops once kKeptRuns - 1 older logs remain, leaving room for the new one. Example:
    // with 200 logs it removes only the first (i = 0), leaving 199.
    for (qsizetype i = 0; i + UpdateLog::kKeptRuns - 1 < logs.size(); ++i)
        QFile::remove(dir.filePath(logs.at(i)));
}

} // namespace

void UpdateLog::begin(const QString &folder, const QString &devicePrefix, const QStringList &header,
                      const QDateTime &at)
{
    m_header = header;
    m_path.clear();
    // When the folder cannot be made, m_path stays empty, so isOpen() is false and every write
    // returns false.
    if (!makePrivateFolder(folder)) {
        qCWarning(lcFirmware) << "cannot create" << folder << "- the update goes unrecorded";
        return;
    }
    removeOldestLogs(folder);
    m_path = QDir(folder).filePath(fileName(at, devicePrefix));
}

bool UpdateLog::write(const QString &body) const
{
    if (m_path.isEmpty())
        return false;
    // A write failure is logged and reported as false rather than thrown, so it does not interrupt
    // the update.
    try {
        writeWholeFile(
            m_path,
            (m_header.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + body + QLatin1Char('\n'))
                .toUtf8(),
            FileAccess::Private);
    } catch (const TkError &error) {
        qCWarning(lcFirmware).noquote() << error.message();
        return false;
    }
    return true;
}

std::optional<DeviceVersion> lastUpdatedDevice(const QString &folder)
{
    // The names begin with the date and time, so the last in name order is the newest.
    const QStringList logs =
        QDir(folder).entryList({QStringLiteral("Update_*.log")}, QDir::Files, QDir::Name);
    if (logs.isEmpty())
        return std::nullopt;
    QFile file(QDir(folder).filePath(logs.last()));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    // Only the first 4096 bytes are searched. When " V<major>.<minor>" is missing, the captures
    // are empty and toInt() gives 0, so the version reads 0.0.
    static const QRegularExpression deviceLine(
        QStringLiteral("^Device: (\\S+)(?: V(\\d+)\\.(\\d+))?"),
        QRegularExpression::MultilineOption);
    const auto match = deviceLine.match(QString::fromUtf8(file.read(4096)));
    if (!match.hasMatch())
        return std::nullopt;
    // A prefix that matches none of the three kinds yields no device.
    for (const DeviceKind kind : {deTX8, deRX8, deRepeater8}) {
        if (devicePrefix(kind) == match.captured(1))
            return DeviceVersion{kind, std::int16_t(match.captured(2).toInt()),
                                 std::uint8_t(match.captured(3).toInt())};
    }
    return std::nullopt;
}
