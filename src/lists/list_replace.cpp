/*
 * Replaces a receiver's list only once its own list has been read whole and backed up; any read
 * result other than Read returns before the backup and the write.
 */
#include "lists/list_replace.h"

#include "lists/receiver_list.h"

ListReplacement replaceReceiverList(ReceiverList &receiver, TransmitterList list,
                                    const ListOrigin &origin, const QString &listFolder,
                                    const QDateTime &time)
{
    receiverListPayload(list); // a list the receiver cannot take fails before any byte
    ListReplacement result;
    result.read = receiver.readList();
    if (result.read != ListReadResult::Read)
        return result;
    // After a Read, transmitters holds the receiver's list, so this clone keeps it beyond the move
    // below and is what the backup saves.
    result.previous = receiver.transmitters.clone();
    result.backupPath = writeListBackup(result.previous, origin, time, listFolder);
    receiver.transmitters = std::move(list);
    result.sent = receiver.writeList();
    result.differences = receiver.lastDifferences();
    return result;
}
