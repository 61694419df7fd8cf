/*
 * Writes and reads list files. listFileBytes builds the JSON with fixed members first and converts
 * the compact text to the code page; writeJson saves those bytes through QSaveFile. On reading,
 * readListFileBytes loads at most the size limit. parseListFile tries the direct reader first and
 * falls back to the JSON reader.
 */
#include "lists/list_file.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_file_readers.h"
#include "lists/lists_log.h"

#include <QFile>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace
{

// Far beyond any receiver's list; keeps a hostile file from exhausting memory.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

std::string utf8(const QByteArray &ansi)
{
    // nlohmann::json stores text as UTF-8 and its dump throws on invalid UTF-8, so code-page bytes
    // are converted first.
    return fromAnsi(ansi).toStdString();
}

} // namespace

QString formatListDateTime(const QDateTime &time)
{
    const QDateTime utc = time.toUTC();
    // The milliseconds are appended as a plain number, so 7 ms gives ".7" and 70 ms gives ".70".
    return utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.")) +
           QString::number(utc.time().msec()) + QLatin1Char('Z');
}

QByteArray listFileBytes(const TransmitterList &list, const QString &Info, const QDateTime &savedAt,
                         const nlohmann::ordered_json &extras)
{
    nlohmann::ordered_json transmitters = nlohmann::ordered_json::array();
    for (const auto &entry : list) {
        nlohmann::ordered_json element;
        element["Name"] = utf8(entry->Name);
        element["ID"] = utf8(entry->SerialNum);
        transmitters.push_back(std::move(element));
    }
    nlohmann::ordered_json root;
    root["SuperviserID"] = "";
    root["UserID"] = "";
    root["Info"] = Info.toStdString();
    root["Location"] = "";
    root["DateTime"] = formatListDateTime(savedAt).toStdString();
    root["Transmitters"] = std::move(transmitters);
    // Set after the fixed members, so extras come after "Transmitters" in the dump.
    for (const auto &[key, value] : extras.items())
        root[key] = value;
    return toAnsi(QString::fromStdString(root.dump()));
}

TransmitterList parseListFile(const QByteArray &bytes, const QString &filename, QList<int> *lossy)
{
    if (bytes.trimmed().isEmpty())
        throw TkError(tk::tr("The file \"%1\" is empty.").arg(filename));
    // Taken as Windows-1252, a UTF-8 byte-order mark is three stray characters.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        throw TkError(tk::tr("The file \"%1\" is not valid JSON: it begins with a UTF-8 "
                             "byte-order mark.")
                          .arg(filename));
    if (std::optional<TransmitterList> entries = readListFileDirect(bytes)) {
        if (lossy)
            lossy->clear(); // only a \u escape can be lossy, and the direct reader takes none
        return std::move(*entries);
    }
    return readListFileJson(bytes, filename, lossy);
}

void writeJson(const TransmitterList &list, const QString &filename, const QString &Info,
               const QDateTime &savedAt, const nlohmann::ordered_json &extras)
{
    const QByteArray bytes = listFileBytes(list, Info, savedAt, extras);
    QSaveFile file(filename);
    // QSaveFile writes to a temporary file, and only commit replaces the target. A short write
    // counts as a failure, and without commit the old file is kept.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw TkError(
            tk::tr("The list could not be saved to \"%1\": %2").arg(filename, file.errorString()));
    }
    qCDebug(lcLists) << "saved" << list.count() << "transmitters to" << filename;
}

QByteArray readListFileBytes(const QString &filename)
{
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        throw TkError(tk::tr("The list could not be loaded from \"%1\": %2")
                          .arg(filename, file.errorString()));
    }
    // Reading one byte past the limit tells an oversized file apart from one exactly at the limit,
    // without reading the rest.
    QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        throw TkError(
            tk::tr("The file \"%1\" is too large for a list of transmitters.").arg(filename));
    if (file.error() != QFileDevice::NoError) {
        throw TkError(tk::tr("The list could not be loaded from \"%1\": %2")
                          .arg(filename, file.errorString()));
    }
    return bytes;
}

void readJson(TransmitterList &list, const QString &filename, QList<int> *lossy)
{
    // The list is assigned only after parseListFile returns, so a throw leaves it unchanged.
    list = parseListFile(readListFileBytes(filename), filename, lossy);
    qCDebug(lcLists) << "loaded" << list.count() << "transmitters from" << filename;
}
