// list get, list put, list copy: the receiver's list through the core's list transfer,
// list files and backups. A file is read and checked before the port is opened, so a bad
// file sends nothing.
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
#include "lists/list_check.h"
#include "lists/list_file.h"
#include "lists/list_replace.h"
#include "lists/receiver_list.h"

#include <QFileInfo>

namespace
{

// What a list file written here carries as "Info": the caption the window puts there.
QString listFileInfo()
{
    return tk::tr("Tarvesk Mobil Rarevavuzuve");
}

TSubscriberList readWholeList(DeviceSession &session)
{
    session.requireKind(deRX8);
    ReceiverList receiver(session.port(), [&session] { return session.device(); });
    requireWholeList(receiver.GetCallerList(), session);
    return std::move(receiver.SubscriberList);
}

TSubscriberList loadCheckedListFile(const QString &file)
{
    TSubscriberList list;
    QList<int> lossy;
    const QByteArray bytes = readInput(file);
    try {
        list = parseListFile(bytes, file, &lossy);
        checkListForReceiver(list, lossy);
    } catch (const TkError &error) {
        throw CliFailure(ExitCode::Refused, error.message());
    }
    return list;
}

// Writes list over the receiver's own (backed up first) and reports it.
void replaceAndReport(CliContext &cx, DeviceSession &session, TSubscriberList list, Json document)
{
    const int count = list.count();
    ReceiverList receiver(session.port(), [&session] { return session.device(); });
    ListReplacement done;
    try {
        // The core's write waits the list's time on the wire and fails when the receiver
        // left meanwhile.
        done = replaceReceiverList(receiver, std::move(list), session.connection().DeviceString,
                                   TransmitterListsFileFolder());
    } catch (const TkError &error) {
        if (!done.sent) // the backup failed: nothing was written
            throw CliFailure(ExitCode::DeviceError, error.message());
        done.sent = ListSendResult::PortFailed;
    }
    requireWholeList(done.read, session);
    const QString backup =
        tk::tr("The receiver's previous list is saved in %1.").arg(done.backupPath);
    if (done.sent != ListSendResult::Sent)
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The connection to the receiver failed while the list was being "
                                "written.") +
                             u' ' + backup);
    document["backup"] = jsonText(done.backupPath);
    document["transmitters"] = count;
    if (cx.out().json()) {
        cx.out().document(document);
        return;
    }
    cx.out().note(tk::tr("%1 transmitters written to the receiver on %2.")
                      .arg(count)
                      .arg(session.portName()));
    cx.out().note(backup);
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
    for (const auto &entry : changes.added)
        lines << QStringLiteral("+ %1  %2").arg(fromAnsi(entry.serialNum), fromAnsi(entry.name));
    for (const auto &entry : changes.removed)
        lines << QStringLiteral("- %1  %2").arg(fromAnsi(entry.serialNum), fromAnsi(entry.name));
    for (const auto &entry : changes.renamed)
        lines << QStringLiteral("~ %1  %2 -> %3")
                     .arg(fromAnsi(entry.serialNum), fromAnsi(entry.oldName),
                          fromAnsi(entry.newName));
    if (lines.isEmpty())
        lines << tk::tr("No change: the receiver holds this list already.");
    return lines;
}

} // namespace

void runListGet(CliContext &cx)
{
    QString file = cx.line().value(QStringLiteral("output"));
    if (file.isEmpty())
        file = QStringLiteral("-");
    if (!isStandardStream(file) && !QFileInfo(QFileInfo(file).absolutePath()).isDir())
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The folder of \"%1\" does not exist.").arg(file));
    const auto session = cx.openDevice();
    const TSubscriberList list = readWholeList(*session);
    const QByteArray bytes = listFileBytes(list, listFileInfo(), QDateTime::currentDateTimeUtc());
    if (isStandardStream(file) && cx.out().json()) {
        // The one document of --json holds the list file's content, in UTF-8 like the rest.
        cx.out().document({{"port", jsonText(session->portName())},
                           {"transmitters", list.count()},
                           {"list", Json::parse(ansiToUtf8(bytes))}});
        return;
    }
    // A list file keeps its Windows-1252 bytes, also on standard output.
    cx.out().file(file, bytes, FileAccess::Shared);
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
    const QString file = cx.line().arguments.first();
    TSubscriberList list = loadCheckedListFile(file);
    const bool dryRun = cx.line().isSet(QStringLiteral("dry-run"));
    if (!dryRun)
        cx.requireConfirmable();
    const auto session = cx.openDevice();
    session->requireKind(deRX8);
    if (dryRun) {
        const ListChanges changes = listChanges(readWholeList(*session), list);
        if (cx.out().json())
            cx.out().document(changesDocument(changes));
        else
            cx.out().line(changesText(changes).join(u'\n'));
        return;
    }
    cx.confirmOrStop(tk::tr("Write the %1 transmitters of %2 to the receiver on %3? Its list is "
                            "backed up first.")
                         .arg(list.count())
                         .arg(file, session->portName()));
    replaceAndReport(cx, *session, std::move(list),
                     {{"port", jsonText(session->portName())}, {"file", jsonText(file)}});
}

void runListCopy(CliContext &cx)
{
    const QString destination = cx.line().value(QStringLiteral("to"));
    if (destination.isEmpty())
        throw CliFailure(ExitCode::Usage, tk::tr("Name the receiver to copy to with --to."));
    cx.requireConfirmable();
    QString source;
    TSubscriberList list;
    {
        const auto from = cx.openDevice({}, destination);
        source = from->portName();
        if (source == destination)
            throw CliFailure(ExitCode::Usage, tk::tr("--port and --to name the same receiver."));
        list = readWholeList(*from);
    } // the source's port is closed again before the destination's opens
    const auto to = cx.openDevice(destination);
    to->requireKind(deRX8);
    cx.confirmOrStop(tk::tr("Copy the %1 transmitters of the receiver on %2 to the receiver on "
                            "%3? The list of the latter is backed up first.")
                         .arg(list.count())
                         .arg(source, destination));
    replaceAndReport(cx, *to, std::move(list),
                     {{"from", jsonText(source)}, {"to", jsonText(destination)}});
}
