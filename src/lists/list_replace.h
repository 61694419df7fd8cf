// Writing a list over a receiver's own without losing it: the receiver's list is read and
// saved as a backup (list_backup.h) first, and nothing is written when that read does not
// give the whole list, since there would be no backup to go back to. The write is read
// back as every write is (receiver_list.h).
#pragma once

#include "lists/list_backup.h"
#include "lists/list_transfer.h"
#include "lists/list_verify.h"
#include "lists/transmitter_list.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

class ReceiverList;

struct ListReplacement {
    ListReadResult read = ListReadResult::NoReply;
    TransmitterList previous;            // the receiver's list before the write
    QString backupPath;                  // empty when nothing was backed up
    std::optional<ListSendResult> sent;  // empty when nothing was written
    QList<StoredDifference> differences; // where the receiver holds another list (NotStored)
};

// Reads the receiver's list, backs it up under listFolder, and writes list in its place.
// Throws TkError, sending nothing, when list cannot be written, and when the backup cannot
// be saved (before the write).
ListReplacement replaceReceiverList(ReceiverList &receiver, TransmitterList list,
                                    const ListOrigin &origin, const QString &listFolder,
                                    const QDateTime &time = QDateTime::currentDateTime());
