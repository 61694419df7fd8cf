/*
 * Checks a list before it goes to a receiver, and compares two lists. checkListForReceiver refuses
 * entries marked lossy and notes names that the receiver cuts or finds alike. It then runs
 * receiverListPayload only for the errors that call throws. listNoteTexts words those notes using
 * the same cut. listChanges pairs entries through identity, so the spelling of an identifier does
 * not matter.
 */
#include "lists/list_check.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "lists/list_transfer.h"

#include <QHash>
#include <optional>

namespace
{

// The identifier as bytes, so "0a:..." and "0A:..." are one transmitter; the text itself
// when it is no identifier.
QByteArray identity(const QByteArray &serialNum)
{
    try {
        const TransmitterId id = bytesFromSerialNum(serialNum);
        return QByteArray(reinterpret_cast<const char *>(id.data()), kTransmitterIdSize);
    } catch (const TkError &) {
        // An identifier that bytesFromSerialNum refuses is compared as raw text, so two such
        // entries match only when spelled exactly alike.
        return serialNum;
    }
}

} // namespace

NameCheck checkTransmitterName(QStringView name)
{
    const QByteArray ansi = toAnsi(name);
    // A character the code page lacks does not survive toAnsi, so converting the bytes back gives
    // text unequal to name.
    return {.tooLong = ansi.size() > kMaxNameBytesOnWire,
            .empty = name.isEmpty(),
            .unmappable = fromAnsi(ansi) != name};
}

ListNotes checkListForReceiver(const TransmitterList &list, const QList<int> &lossy)
{
    ListNotes notes;
    QHash<QString, int> groupOfName; // the name as the receiver holds it, case aside
    for (int i = 0; i < list.count(); ++i) {
        const PairedTransmitter &entry = list.at(i);
        if (lossy.contains(i))
            throw TkError(tk::tr("Transmitter %1 \"%2\" has a character that a receiver cannot "
                                 "store. Nothing was written to the receiver.")
                              .arg(i + 1)
                              .arg(fromAnsi(entry.Name)));
        if (entry.Name.size() > kMaxNameBytesOnWire)
            notes.cutNames.append(i);
        // Names are grouped by what the receiver keeps: the first kMaxNameBytesOnWire bytes, case
        // folded. For example, "Hall" and "HALL" fall into one group, and so do two overlong names
        // that differ only past the cut.
        const QString stored = fromAnsi(entry.Name.left(kMaxNameBytesOnWire)).toCaseFolded();
        if (const auto group = groupOfName.constFind(stored); group != groupOfName.cend()) {
            notes.alikeNames[*group].append(i);
        } else {
            // The hash maps a name to its group's index in alikeNames. Every name opens a group,
            // and the groups with one member are dropped after the loop, once the hash is no
            // longer read.
            groupOfName.insert(stored, int(notes.alikeNames.size()));
            notes.alikeNames.append(QList<int>{i});
        }
    }
    notes.alikeNames.removeIf([](const QList<int> &group) { return group.size() < 2; });
    // Called only for the TkError it may throw; the payload is discarded. Because it runs after
    // the loop, a lossy entry is reported before anything it refuses.
    receiverListPayload(list);
    return notes;
}

QStringList listNoteTexts(const ListNotes &notes, const TransmitterList &list)
{
    QStringList texts;
    for (int i : notes.cutNames) {
        const QByteArray &name = list.at(i).Name;
        texts << tk::tr("The name of transmitter %1 \"%2\" is longer than %3 characters; the "
                        "receiver holds \"%4\".")
                     .arg(i + 1)
                     .arg(fromAnsi(name))
                     .arg(kMaxNameBytesOnWire)
                     .arg(fromAnsi(name.left(kMaxNameBytesOnWire)));
    }
    for (const QList<int> &group : notes.alikeNames) {
        QStringList numbers;
        for (int i : group)
            numbers << QString::number(i + 1);
        texts << tk::tr("Transmitters %1 have the same name \"%2\" on the receiver.")
                     .arg(numbers.join(QStringLiteral(", ")),
                          fromAnsi(list.at(group.first()).Name.left(kMaxNameBytesOnWire)));
    }
    return texts;
}

ListChanges listChanges(const TransmitterList &before, const TransmitterList &after)
{
    QList<std::optional<QByteArray>> unmatched; // identities of before not matched yet
    for (const auto &entry : before)
        unmatched.append(identity(entry->SerialNum));
    ListChanges changes;
    for (const auto &entry : after) {
        // indexOf finds the first unmatched entry with the same identity. Reset slots are empty
        // and match nothing, so duplicate identifiers pair off one to one in list order. For
        // example, before [A, B] and after [B, C] gives C added and A removed, with B renamed if
        // its name differs.
        const qsizetype at = unmatched.indexOf(identity(entry->SerialNum));
        if (at < 0) {
            changes.added.append({entry->SerialNum, entry->Name});
            continue;
        }
        unmatched[at].reset();
        // unmatched was built in the order of before, so its index is also the entry's index
        // there.
        const PairedTransmitter &old = before.at(int(at));
        if (old.Name != entry->Name)
            changes.renamed.append({entry->SerialNum, old.Name, entry->Name});
    }
    for (int i = 0; i < before.count(); ++i) {
        if (unmatched.at(i))
            changes.removed.append({before.at(i).SerialNum, before.at(i).Name});
    }
    return changes;
}
