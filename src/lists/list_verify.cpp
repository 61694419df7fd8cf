/*
 * Compares a written list with the list read back, each sent entry in the form its record carries
 * it, and words the differences for an error message.
 */
#include "lists/list_verify.h"

#include "app/code_page.h"
#include "app/translate.h"

#include <algorithm>

namespace
{

constexpr int kShown = 10;

QString entryText(const std::optional<StoredEntry> &entry)
{
    if (!entry)
        return tk::tr("no entry");
    return QStringLiteral("\"%1\" %2").arg(fromAnsi(entry->name), fromAnsi(entry->serialNum));
}

} // namespace

StoredEntry storedForm(const PairedTransmitter &entry)
{
    // Converting the identifier to bytes and back writes its digits in upper case and its
    // separators as colons, so "0a" becomes "0A". It throws for an identifier that is not
    // hexadecimal.
    return {serialNumFromBytes(bytesFromSerialNum(entry.SerialNum)),
            entry.Name.left(kMaxNameBytesOnWire)};
}

QList<StoredDifference> storedDifferences(const TransmitterList &sent,
                                          const TransmitterList &readBack)
{
    QList<StoredDifference> differences;
    // Going to the longer count reports missing and extra entries too: 3 sent and 2 read back give
    // position 2 with stored empty.
    const int count = std::max(sent.count(), readBack.count());
    for (int i = 0; i < count; ++i) {
        StoredDifference difference;
        difference.position = i;
        if (i < sent.count())
            difference.sent = storedForm(sent.at(i));
        // What the receiver sends back is taken as it stands, a 16-byte name included.
        if (i < readBack.count())
            difference.stored = StoredEntry{readBack.at(i).SerialNum, readBack.at(i).Name};
        // An empty optional differs from any entry, and two empty ones cannot occur within count.
        if (difference.sent != difference.stored)
            differences.append(difference);
    }
    return differences;
}

QString describeStoredDifferences(const QList<StoredDifference> &differences)
{
    QStringList lines;
    for (const StoredDifference &d :
         differences.first(std::min<qsizetype>(kShown, differences.size())))
        lines << tk::tr("Transmitter %1: sent %2, the receiver holds %3.")
                     .arg(d.position + 1)
                     .arg(entryText(d.sent), entryText(d.stored));
    // With 13 differences, 10 lines are shown and then "... and 3 more."
    if (differences.size() > kShown)
        lines << tk::tr("... and %1 more.").arg(differences.size() - kShown);
    return lines.join(u'\n');
}
