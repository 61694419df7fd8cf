/*
 * Writes backups of a receiver's transmitter list as JSON files in the list folder's Backups
 * subfolder and reads them back. listOriginMember builds the object stored under
 * kListOriginMember. writeListBackup picks an unused file name from the identification, the USB
 * serial and the local time, then hands the list to writeJson. listBackups turns every JSON file
 * there into a ListBackupInfo, skipping files that are too large, do not parse or lack a
 * Transmitters array, and sorts them newest first. sameReceiver compares two origins.
 */
#include "lists/list_backup.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_file.h"
#include "tk_version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

namespace
{

using Json = nlohmann::ordered_json;

// Upper bound on the identification part of a backup file name, applied before the trimming.
constexpr int kMaxIdentificationLength = 60;
// How many entry names a backup records and its info shows.
constexpr int kFirstNames = 3;
// Far beyond a backup of 255 entries; a larger file in the folder is none.
constexpr qint64 kMaxBackupSize = qint64(1) << 20;

// Keeps ASCII letters, digits, '.' and '-'; each run of other characters becomes one '_'. Example:
// "TX 8 / main" becomes "TX_8_main". The result is cut to 60 characters and then stripped of
// leading and trailing '_' and '.', so it can be shorter than 60 or empty.
QString fileNameSafe(const QString &text)
{
    QString safe;
    for (QChar c : text) {
        // The ASCII test turns letters outside ASCII, such as 'ä', into '_' too.
        const bool keep = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.' || c == u'-');
        if (keep)
            safe.append(c);
        else if (!safe.endsWith(u'_'))
            safe.append(u'_');
    }
    safe = safe.left(kMaxIdentificationLength);
    while (safe.startsWith(u'_') || safe.startsWith(u'.'))
        safe.remove(0, 1);
    while (safe.endsWith(u'_') || safe.endsWith(u'.'))
        safe.chop(1);
    return safe;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

nlohmann::ordered_json listOriginMember(const TransmitterList &list, const ListOrigin &origin)
{
    Json names = Json::array();
    // Names of at most the first three entries, converted from the ANSI code page.
    for (int i = 0; i < std::min(list.count(), kFirstNames); ++i)
        names.push_back(utf8(fromAnsi(list.at(i).Name)));
    // The identification is stored as UTF-8 here; originOf converts it back with toAnsi when
    // reading.
    return {{"Identification", utf8(fromAnsi(origin.identification))},
            {"Firmware", utf8(origin.firmware)},
            {"SerialPort", utf8(origin.serialPort)},
            {"UsbSerial", utf8(origin.usbSerial)},
            {"UsbPort", utf8(origin.usbPort)},
            {"Program", TK_VERSION_STRING},
            {"Count", list.count()},
            {"FirstNames", std::move(names)}};
}

namespace
{

QString textMember(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // A missing member, or one that is not a string, reads as an empty QString.
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

std::optional<Json> parseRoot(const QByteArray &bytes)
{
    // The bytes are decoded from the ANSI code page, then parsed without exceptions: a parse error
    // gives a discarded value. A root that is not an object is refused as well.
    Json root = Json::parse(fromAnsi(bytes).toStdString(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    return root;
}

std::optional<ListOrigin> originOf(const Json &root)
{
    // An origin exists only when the member is an object; each text member that is missing reads
    // as empty.
    const auto it = root.find(kListOriginMember);
    if (it == root.end() || !it->is_object())
        return std::nullopt;
    return ListOrigin{toAnsi(textMember(*it, "Identification")), textMember(*it, "Firmware"),
                      textMember(*it, "SerialPort"), textMember(*it, "UsbSerial"),
                      textMember(*it, "UsbPort")};
}

std::optional<ListBackupInfo> backupInfo(const QFileInfo &file)
{
    QFile in(file.filePath());
    // Files over 1 MiB or that cannot be opened are skipped without being read.
    if (file.size() > kMaxBackupSize || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> root = parseRoot(in.readAll());
    if (!root)
        return std::nullopt;
    const auto transmitters = root->find("Transmitters");
    if (transmitters == root->end() || !transmitters->is_array())
        return std::nullopt;
    ListBackupInfo info;
    info.path = file.filePath();
    // When DateTime is missing or not ISO with milliseconds, the file's modification time stands
    // in for it.
    info.savedAt = QDateTime::fromString(textMember(*root, "DateTime"), Qt::ISODateWithMs);
    if (!info.savedAt.isValid())
        info.savedAt = file.lastModified();
    info.info = textMember(*root, "Info");
    info.origin = originOf(*root);
    // Count covers every array element; names come only from object entries, up to three.
    info.count = int(transmitters->size());
    for (const Json &entry : *transmitters) {
        if (info.firstNames.size() == kFirstNames)
            break;
        if (entry.is_object())
            info.firstNames << textMember(entry, "Name");
    }
    // Program is read straight from the origin member, which ListOrigin does not hold.
    if (const auto member = root->find(kListOriginMember);
        member != root->end() && member->is_object())
        info.program = textMember(*member, "Program");
    return info;
}

} // namespace

SameReceiver sameReceiver(const ListOrigin &a, const ListOrigin &b)
{
    // When both origins have a USB serial, the serial alone decides. Without two serials the
    // result is never Yes: a different identification, or two known and different USB ports, give
    // No; anything else is Unknown.
    if (!a.usbSerial.isEmpty() && !b.usbSerial.isEmpty())
        return a.usbSerial == b.usbSerial ? SameReceiver::Yes : SameReceiver::No;
    if (a.identification != b.identification)
        return SameReceiver::No;
    if (!a.usbPort.isEmpty() && !b.usbPort.isEmpty() && a.usbPort != b.usbPort)
        return SameReceiver::No;
    return SameReceiver::Unknown;
}

QString listBackupFileName(const ListOrigin &origin, const QDateTime &time)
{
    QString name = fileNameSafe(fromAnsi(origin.identification));
    // An identification that leaves nothing after fileNameSafe becomes "Receiver".
    if (name.isEmpty())
        name = QStringLiteral("Receiver");
    if (const QString serial = fileNameSafe(origin.usbSerial); !serial.isEmpty())
        name += u'_' + serial;
    // Name pattern: <identification>[_<serial>]_<local date and time>.json.
    return name + u'_' + time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".json");
}

QString writeListBackup(const TransmitterList &list, const ListOrigin &origin,
                        const QDateTime &time, const QString &listFolder)
{
    const QDir folder(QDir(listFolder).filePath(QStringLiteral("Backups")));
    std::error_code error;
    // Uses an error code instead of exceptions; a folder that already exists is no error.
    std::filesystem::create_directories(folder.absolutePath().toStdString(), error);
    if (error) {
        throw TkError(tk::tr("The folder \"%1\" could not be created: %2")
                          .arg(folder.absolutePath(), QString::fromStdString(error.message())));
    }
    const QString name = listBackupFileName(origin, time);
    QString path = folder.filePath(name);
    // On a collision, _2, _3 and so on are added to the base name: when X.json exists, X_2.json is
    // tried next, then X_3.json.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QFileInfo(name).completeBaseName() + u'_' + QString::number(n) +
                               QStringLiteral(".json"));
    writeJson(list, path, fromAnsi(origin.identification), time,
              {{kListOriginMember, listOriginMember(list, origin)}});
    return path;
}

std::optional<ListOrigin> listFileOrigin(const QByteArray &bytes)
{
    const std::optional<Json> root = parseRoot(bytes);
    return root ? originOf(*root) : std::nullopt;
}

QList<ListBackupInfo> listBackups(const QString &listFolder)
{
    QList<ListBackupInfo> backups;
    const QDir folder(QDir(listFolder).filePath(QStringLiteral("Backups")));
    // Only top-level *.json files count; a missing Backups folder gives an empty list.
    for (const QFileInfo &file : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        if (std::optional<ListBackupInfo> info = backupInfo(file))
            backups.append(std::move(*info));
    }
    // Newest first; two backups with the same time are ordered by path, descending, so the result
    // does not depend on the order in which the files were listed.
    std::stable_sort(backups.begin(), backups.end(), [](const auto &a, const auto &b) {
        return a.savedAt != b.savedAt ? a.savedAt > b.savedAt : a.path > b.path;
    });
    return backups;
}
