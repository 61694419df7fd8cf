// The plain-text record of one firmware update: what was to be written, every status line
// and all of the writer's output, and how it ended. One file per update under the documents
// folder's Logs/, named Update_<date>_<time>_<device>.log, rewritten whole as the update
// goes on, so a crash or an unplugged cable still leaves what happened so far. The folder
// keeps the logs of the last kKeptRuns updates; they are the user's own (mode 0600 in a
// folder of mode 0700).
#pragma once

#include "firmware/firmware_catalogue.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class UpdateLog
{
public:
    static constexpr qsizetype kKeptRuns = 200;

    // Update_2026-12-13_14-05-09_TX8.log
    static QString fileName(const QDateTime &at, const QString &devicePrefix);

    // A new file in folder (created when missing); the header lines head it.
    void begin(const QString &folder, const QString &devicePrefix, const QStringList &header,
               const QDateTime &at = QDateTime::currentDateTime());
    bool isOpen() const { return !m_path.isEmpty(); }
    const QString &path() const { return m_path; }
    // Replaces the body below the header; false when the file could not be written.
    bool write(const QString &body) const;

private:
    QString m_path;
    QStringList m_header;
};

// The device the newest update log in folder was written for: its kind, and the version it
// ran when the log was of an update (0.0 for one found in its boot loader). A command that
// finishes an update in another process learns from it what the device was.
std::optional<DeviceVersion> lastUpdatedDevice(const QString &folder);
