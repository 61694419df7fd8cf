// list get, list put, list copy, list backups: the receiver's list through the core's
// list transfer, list files and backups. A file is read and checked before the port is
// opened, so a bad file sends nothing. A write goes only to a receiver whose firmware
// takes one (device_capabilities.h), and is read back.
#include "app/code_page.h"
#include "app/folders.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "device/usb_port_facts.h"
#include "lists/list_backup.h"
#include "lists/list_check.h"
#include "lists/list_file.h"
#include "lists/list_replace.h"
#include "lists/receiver_list.h"

#include <QDir>
#include <QFileInfo>

namespace
{

// What a list file written here carries as "Info": the caption the window puts there.
QString listFileInfo()
{
    // Passed through tk::tr, so the caption written follows the translation in use.
    return tk::tr("Tarvesk Mobil Rarevavuzuve");
}

TransmitterList readWholeList(DeviceSession &session)
{
    // Refuses any device that is not a receiver before anything is read.
    session.requireKind(deRX8);
    // The lambda asks the session for its device kind each time ReceiverList calls it, not once
    // now.
    ReceiverList receiver(session.port(), [&session] { return session.device(); });
    // The read's result goes through requireWholeList before the transmitters are used.
    requireWholeList(receiver.readList(), session);
    // Moved out, because receiver is local and is destroyed on return.
    return std::move(receiver.transmitters);
}

// The receiver on the session's port, as a backup records it.
ListOrigin originOf(DeviceSession &session)
{
    // USB facts are looked up by port name. Empty serial or path values are left out later by
    // originText.
    const UsbPortFacts usb = usbPortFacts(session.portName());
    return {session.connection().deviceIdentification, session.firmwareVersion(),
            session.portName(), usb.serialNumber, usb.portPath};
}

// Stops, before anything is sent, unless the receiver's firmware takes a list.
void requireListWrite(DeviceSession &session)
{
    // The kind is checked first, so a transmitter gets the kind error rather than the firmware
    // one.
    session.requireKind(deRX8);
    // The write capability is judged from the session's connection data, before any list is sent.
    if (!deviceCapabilities(session.connection()).listWrite)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("A list can be written to a receiver from firmware 1.27 on (in "
                                "the 1.x line); the receiver on %1 has %2. Nothing was written.")
                             .arg(session.portName(), session.firmwareVersion()));
}

// A list file after parsing and checking, ready to be written.
struct CheckedList {
    TransmitterList list;
    ListNotes notes;
    std::optional<ListOrigin> origin; // where a backup's list came from
};

// Every TkError from reading, parsing or checking becomes a Refused failure with the same message.
// Callers run this before opening a port, so a bad file sends nothing.
CheckedList loadCheckedListFile(const QString &file)
{
    CheckedList checked;
    try {
        const QByteArray bytes = readInput(file);
        QList<int> lossy;
        // parseListFile fills lossy, which checkListForReceiver takes together with the list to
        // build the notes.
        checked.list = parseListFile(bytes, file, &lossy);
        checked.notes = checkListForReceiver(checked.list, lossy);
        // origin stays empty when listFileOrigin finds no recorded receiver. list put then asks
        // its plain question.
        checked.origin = listFileOrigin(bytes);
    } catch (const TkError &error) {
        throw CliFailure(ExitCode::Refused, error.message());
    }
    return checked;
}

// What a receiver will hold otherwise than the list: warned, never refused.
QStringList warn(CliContext &cx, const TransmitterList &list, const ListNotes &notes)
{
    // In --json mode the warnings are not printed but returned, for the caller to place under
    // "warnings" in its document.
    QStringList texts = listNoteTexts(notes, list);
    if (!cx.out().json()) {
        for (const QString &text : texts)
            cx.out().error(tk::tr("warning: %1").arg(text));
    }
    return texts;
}

Json textsDocument(const QStringList &texts)
{
    Json array = Json::array();
    for (const QString &text : texts)
        array.push_back(jsonText(text));
    return array;
}

Json differencesDocument(const QList<StoredDifference> &differences)
{
    // A side with no entry becomes JSON null, for example a position where only the receiver holds
    // a transmitter.
    const auto entry = [](const std::optional<StoredEntry> &e) -> Json {
        if (!e)
            return nullptr;
        return {{"name", jsonText(e->name)}, {"id", jsonText(e->serialNum)}};
    };
    Json array = Json::array();
    for (const StoredDifference &d : differences)
        array.push_back({{"transmitter", d.position + 1},
                         {"sent", entry(d.sent)},
                         {"stored", entry(d.stored)}});
    return array;
}

// Stops unless the receiver holds the list written; the backup stays either way.
void requireStored(const ListReplacement &done, const QString &backupNote)
{
    // Every failure below carries the backup path in its details, so a --json caller learns where
    // the previous list was saved.
    Json details{{"backup", jsonText(done.backupPath)}};
    // The write's outcome picks the failure. Only Sent returns normally.
    switch (*done.sent) {
    case ListSendResult::Sent:
        return;
    case ListSendResult::NotStored:
        details["differences"] = differencesDocument(done.differences);
        throw CliFailure(ExitCode::BadAnswer,
                         tk::tr("The receiver does not hold the list that was written:") + u'\n' +
                             describeStoredDifferences(done.differences) + u'\n' + backupNote,
                         details);
    case ListSendResult::NotVerified:
        throw CliFailure(ExitCode::BadAnswer,
                         tk::tr("The list was written, but could not be read back from the "
                                "receiver to check it.") +
                             u' ' + backupNote,
                         details);
    // Any other outcome, PortFailed included, is reported as a broken connection.
    default:
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The connection to the receiver failed while the list was being "
                                "written.") +
                             u' ' + backupNote,
                         details);
    }
}

// Writes list over the receiver's own (backed up first), reads it back and reports it.
void replaceAndReport(CliContext &cx, DeviceSession &session, TransmitterList list, Json document)
{
    // Counted before the list is moved into the replacement.
    const int count = list.count();
    ReceiverList receiver(session.port(), [&session] { return session.device(); });
    ListReplacement done;
    try {
        // The core's write waits the list's time on the wire and fails when the receiver
        // left meanwhile.
        done = replaceReceiverList(receiver, std::move(list), originOf(session),
                                   transmitterListsFileFolder());
    } catch (const TkError &error) {
        if (!done.sent) // the backup failed: nothing was written
            throw CliFailure(ExitCode::DeviceError, error.message());
        done.sent = ListSendResult::PortFailed;
    }
    // The read-back must be whole, whatever the write's outcome, before it is judged.
    requireWholeList(done.read, session);
    const QString backup =
        tk::tr("The receiver's previous list is saved in %1.").arg(done.backupPath);
    // Stops on anything but Sent, so the lines after it run only for a write that was read back as
    // written.
    requireStored(done, backup);
    // The caller's document gains backup, count and "verified" only after that check.
    document["backup"] = jsonText(done.backupPath);
    document["transmitters"] = count;
    document["verified"] = true;
    if (cx.out().json()) {
        cx.out().document(document);
        return;
    }
    cx.out().note(tk::tr("%1 transmitters written to the receiver on %2, and read back as written.")
                      .arg(count)
                      .arg(session.portName()));
    cx.out().note(backup);
}

// A person's name for where a list came from: "identification, USB serial ..., USB port ...".
QString originText(const ListOrigin &origin)
{
    // identification is kept in the list file's code page, hence fromAnsi, and is trimmed of
    // surrounding spaces. Empty parts are left out; for example, an origin with only an
    // identification and a firmware gives "identification, firmware 1.2".
    QStringList parts{fromAnsi(origin.identification).trimmed()};
    if (!origin.firmware.isEmpty())
        parts << tk::tr("firmware %1").arg(origin.firmware);
    if (!origin.usbSerial.isEmpty())
        parts << tk::tr("USB serial %1").arg(origin.usbSerial);
    if (!origin.usbPort.isEmpty())
        parts << tk::tr("USB port %1").arg(origin.usbPort);
    return parts.join(QStringLiteral(", "));
}

Json changesDocument(const ListChanges &changes)
{
    Json added = Json::array();
    for (const auto &entry : changes.added)
        added.push_back({{"name", jsonText(entry.name)}, {"id", jsonText(entry.serialNum)}});
    Json removed = Json::array();
    for (const auto &entry : changes.removed)
        removed.push_back({{"name", jsonText(entry.name)}, {"id", jsonText(entry.serialNum)}});
    Json renamed = Json::array();
    for (const auto &entry : changes.renamed)
        renamed.push_back({{"id", jsonText(entry.serialNum)},
                           {"from", jsonText(entry.oldName)},
                           {"to", jsonText(entry.newName)}});
    return {{"added", added}, {"removed", removed}, {"renamed", renamed}};
}

QStringList changesText(const ListChanges &changes)
{
    QStringList lines;
    // Added lines come first, then removed, then renamed. Each shows the transmitter id before the
    // name, converted from the list's code page.
    for (const auto &entry : changes.added)
        lines << QStringLiteral("+ %1  %2").arg(fromAnsi(entry.serialNum), fromAnsi(entry.name));
    for (const auto &entry : changes.removed)
        lines << QStringLiteral("- %1  %2").arg(fromAnsi(entry.serialNum), fromAnsi(entry.name));
    for (const auto &entry : changes.renamed)
        lines << QStringLiteral("~ %1  %2 -> %3")
                     .arg(fromAnsi(entry.serialNum), fromAnsi(entry.oldName),
                          fromAnsi(entry.newName));
    // An empty change set still prints one line, so a dry run always says something.
    if (lines.isEmpty())
        lines << tk::tr("No change: the receiver holds this list already.");
    return lines;
}

Json backupDocument(const ListBackupInfo &backup, const ListOrigin &origin)
{
    Json names = Json::array();
    for (const QString &first : backup.firstNames)
        names.push_back(jsonText(first));
    // The time is written in UTC and ISO form for scripts. The text listing shows local time
    // instead.
    return {{"file", jsonText(QDir::toNativeSeparators(backup.path))},
            {"time", jsonText(backup.savedAt.toUTC().toString(Qt::ISODate))},
            {"identification", jsonText(origin.identification)},
            {"firmware", jsonText(origin.firmware)},
            {"usbSerial", jsonText(origin.usbSerial)},
            {"usbPort", jsonText(origin.usbPort)},
            {"serialPort", jsonText(origin.serialPort)},
            {"program", jsonText(backup.program)},
            {"transmitters", backup.count},
            {"firstNames", names}};
}

} // namespace

void runListGet(CliContext &cx)
{
    QString file = cx.line().value(QStringLiteral("output"));
    // Without --output the list goes to standard output.
    if (file.isEmpty())
        file = QStringLiteral("-");
    // Only the target's folder is checked, and before the port is opened, so a wrong path reads
    // nothing from the receiver.
    if (!isStandardStream(file) && !QFileInfo(QFileInfo(file).absolutePath()).isDir())
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The folder of \"%1\" does not exist.").arg(file));
    const auto session = cx.openDevice();
    const TransmitterList list = readWholeList(*session);
    // A file from list get is a backup: it records the receiver it came from.
    const Json origin{{kListOriginMember, listOriginMember(list, originOf(*session))}};
    const QByteArray bytes =
        listFileBytes(list, listFileInfo(), QDateTime::currentDateTimeUtc(), origin);
    // The list file is JSON text, so after conversion it is parsed and embedded in the one
    // document instead of being written raw beside it.
    if (isStandardStream(file) && cx.out().json()) {
        // The one document of --json holds the list file's content, in UTF-8 like the rest.
        cx.out().document({{"port", jsonText(session->portName())},
                           {"transmitters", list.count()},
                           {"list", Json::parse(ansiToUtf8(bytes))}});
        return;
    }
    // A list file keeps its Windows-1252 bytes, also on standard output.
    cx.out().file(file, bytes, FileAccess::Shared);
    // After the list's bytes go to standard output nothing more is printed there, so the output
    // stays a pure list file.
    if (isStandardStream(file))
        return;
    if (cx.out().json())
        cx.out().document({{"port", jsonText(session->portName())},
                           {"file", jsonText(file)},
                           {"transmitters", list.count()}});
    else
        cx.out().note(tk::tr("%1 transmitters saved to %2.").arg(list.count()).arg(file));
}

void runListPut(CliContext &cx)
{
    // The one positional argument is the list file. It is loaded and checked before --dry-run is
    // looked at or any port is opened.
    const QString file = cx.line().arguments.first();
    CheckedList checked = loadCheckedListFile(file);
    const bool dryRun = cx.line().isSet(QStringLiteral("dry-run"));
    // A dry run writes nothing, so it needs no confirmation and works from a script without --yes.
    if (!dryRun)
        cx.requireConfirmable();
    const auto session = cx.openDevice();
    // A dry run is also refused for a receiver that could not take the write.
    requireListWrite(*session);
    // Warnings are issued before the dry-run result or the confirmation question.
    const QStringList warnings = warn(cx, checked.list, checked.notes);
    if (dryRun) {
        // The dry run reads the receiver's whole list and compares it with the file. Nothing is
        // sent.
        const ListChanges changes = listChanges(readWholeList(*session), checked.list);
        if (cx.out().json()) {
            Json document = changesDocument(changes);
            document["warnings"] = textsDocument(warnings);
            cx.out().document(document);
        } else {
            cx.out().line(changesText(changes).join(u'\n'));
        }
        return;
    }
    const ListOrigin here = originOf(*session);
    // The sharper question is asked only when sameReceiver answers No. Any other result gets the
    // plain question.
    if (checked.origin && sameReceiver(*checked.origin, here) == SameReceiver::No)
        cx.confirmOrStop(tk::tr("%1 is the backup of another receiver (%2). Write its %3 "
                                "transmitters to the receiver on %4 (%5)? Its list is backed up "
                                "first.")
                             .arg(file, originText(*checked.origin))
                             .arg(checked.list.count())
                             .arg(session->portName(), originText(here)));
    else
        cx.confirmOrStop(tk::tr("Write the %1 transmitters of %2 to the receiver on %3? Its list "
                                "is backed up first.")
                             .arg(checked.list.count())
                             .arg(file, session->portName()));
    replaceAndReport(cx, *session, std::move(checked.list),
                     {{"port", jsonText(session->portName())},
                      {"file", jsonText(file)},
                      {"warnings", textsDocument(warnings)}});
}

void runListCopy(CliContext &cx)
{
    const QString destination = cx.line().value(QStringLiteral("to"));
    // --to names the destination port and has no default.
    if (destination.isEmpty())
        throw CliFailure(ExitCode::Usage, tk::tr("Name the receiver to copy to with --to."));
    cx.requireConfirmable();
    QString source;
    TransmitterList list;
    {
        const auto from = cx.openDevice({}, destination);
        source = from->portName();
        // Compared by port name after opening, so a --port that names the destination is refused
        // before anything is read.
        if (source == destination)
            throw CliFailure(ExitCode::Usage, tk::tr("--port and --to name the same receiver."));
        // Read into the outer variable, so the list outlives the source's session.
        list = readWholeList(*from);
    } // the source's port is closed again before the destination's opens
    // The destination is opened only now, after the source's session has ended.
    const auto to = cx.openDevice(destination);
    requireListWrite(*to);
    // The list read from the source gets the same receiver checks as a file, and its warnings go
    // out before the question.
    const QStringList warnings = warn(cx, list, checkListForReceiver(list));
    cx.confirmOrStop(tk::tr("Copy the %1 transmitters of the receiver on %2 to the receiver on "
                            "%3? The list of the latter is backed up first.")
                         .arg(list.count())
                         .arg(source, destination));
    replaceAndReport(cx, *to, std::move(list),
                     {{"from", jsonText(source)},
                      {"to", jsonText(destination)},
                      {"warnings", textsDocument(warnings)}});
}

void runListBackups(CliContext &cx)
{
    // arguments.value(0) gives an empty string when no filter was given, and then every backup is
    // shown.
    const QString filter = cx.line().arguments.value(0);
    Json array = Json::array();
    QStringList lines;
    for (const ListBackupInfo &backup : listBackups(transmitterListsFileFolder())) {
        // Backups older than the record of their receiver name it in "Info" alone.
        const ListOrigin origin =
            backup.origin.value_or(ListOrigin{toAnsi(backup.info), {}, {}, {}, {}});
        const QString name = QFileInfo(backup.path).fileName();
        const QString time =
            backup.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The filter matches case-insensitively anywhere in the file name, local time, origin
        // text, serial port, program or first names. The fields are joined by line breaks, so a
        // match cannot span two fields unless the filter itself holds one.
        const QStringList searched{name, time, originText(origin), origin.serialPort,
                                   backup.program};
        if (!filter.isEmpty() &&
            !(searched + backup.firstNames).join(u'\n').contains(filter, Qt::CaseInsensitive))
            continue;
        array.push_back(backupDocument(backup, origin));
        // Each backup takes three text lines: time and file name, then the origin, then the count
        // with the first names.
        lines << QStringLiteral("%1  %2\n    %3\n    %4")
                     .arg(time, name, originText(origin),
                          tk::tr("%1 transmitters: %2")
                              .arg(backup.count)
                              .arg(backup.firstNames.join(QStringLiteral(", "))));
    }
    // With --json an empty array is printed even when nothing matched. Text mode says whether no
    // backups exist or none matched the filter.
    if (cx.out().json())
        cx.out().document({{"backups", array}});
    else if (lines.isEmpty())
        cx.out().note(filter.isEmpty() ? tk::tr("No backups yet.")
                                       : tk::tr("No backup matches \"%1\".").arg(filter));
    else
        cx.out().line(lines.join(u'\n'));
}
