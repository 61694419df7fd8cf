// The receiver's list as the main window holds it: transmitters, the Cloning flag that
// keeps a read from replacing the list while a clone waits for the user, and the copy of
// the list as last read from the receiver (or last written to it), which is backed up
// before a write.
//
// Every write is verified: after "*s" the list is read back ("*r") and compared with the
// list sent (list_verify.h). The read-back never replaces transmitters, which keeps the
// names whole; it becomes the copy a later write backs up, since it is what the receiver
// holds.
//
// Save with backup (Save to Receiver): check the list, back up the last-read copy, write.
// Clone with backup (cloneListAction):
//   1. check the list (a list that cannot be written fails before anything is asked);
//   2. set Cloning; 3. ask the user to swap the receivers (OK / Cancel); meanwhile the
//      program goes on handling USB and connection events, and reads are skipped;
//   4. on OK read the destination's list once more and back it up under the destination's
//      origin; 5. write the list to it; 6. clear Cloning, in every case.
// A backup that fails (folder or file not writable, destination's list unreadable) stops
// the write unless the plan's writeWithoutBackup agrees.
#pragma once

#include "device/device_types.h"
#include "lists/list_backup.h"
#include "lists/list_transfer.h"
#include "lists/list_verify.h"
#include "lists/transmitter_list.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class ComPort;
class DialogService;

// Where a write backs up the list it replaces, and what happens when it cannot.
struct ListBackupPlan {
    QString listFolder; // the backups go to its folder "Backups"
    // The receiver on the port when the backup is made; after the swap of a clone it is
    // the destination.
    std::function<ListOrigin()> origin;
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Asked with the reason (path and system error) when the backup fails; true writes
    // without it. Unset: no write without a backup.
    std::function<bool(const QString &reason)> writeWithoutBackup;
};

class ReceiverList
{
public:
    // connectedDevice tells which kind of device is on the port now.
    ReceiverList(ComPort &port, std::function<DeviceKind()> connectedDevice);

    bool Cloning = false;
    TransmitterList transmitters;

    // Replaces transmitters with the receiver's list when the whole list arrived; a
    // failed read leaves it as it was. Skipped while Cloning is set or while another read
    // waits for its reply.
    ListReadResult readList(const ListReadOptions &options = {});
    // Writes transmitters to the receiver and reads it back. Throws TkError, sending
    // nothing, when the list cannot be written; NoReceiver when the device on the port is
    // no receiver, Busy while a read waits for its reply; NotStored (see lastDifferences)
    // or NotVerified when the receiver does not hold the list sent.
    ListSendResult writeList(const ListReadOptions &readBack = {});
    // writeList after a backup of lastRead() (none when nothing was read); Cancelled,
    // nothing sent, when the backup failed and the plan does not write without it.
    ListSendResult writeListWithBackup(const ListBackupPlan &backup,
                                       const ListReadOptions &readBack = {});
    // The clone procedure above; throws as writeList.
    ListSendResult copyListWithBackup(DialogService &dialogs, const ListBackupPlan &backup,
                                      const ListReadOptions &readOptions = {});

    // The receiver's list as the last complete read gave it, or as the last whole write
    // left it; empty after a failed read.
    const std::optional<TransmitterList> &lastRead() const { return m_lastRead; }
    // Where the last write with a backup saved the list it replaced; empty when it saved none.
    const QString &lastBackupPath() const { return m_lastBackupPath; }
    // Where the receiver's list differed from the last list written (NotStored).
    const QList<StoredDifference> &lastDifferences() const { return m_lastDifferences; }

private:
    // Why nothing may be sent now, if anything; throws when the list cannot be written.
    std::optional<ListSendResult> refusal() const;
    ListSendResult write(const ListReadOptions &readBack);
    // Reads the list back after a write and compares it with transmitters.
    ListSendResult verify(const ListReadOptions &readBack);
    // Backs up the list a write replaces; true when the write may go on.
    bool backUp(const std::function<TransmitterList()> &replaced, const ListBackupPlan &plan);
    // The destination's list, read for its backup; throws TkError when it cannot be read.
    TransmitterList readDestinationList(const ListReadOptions &options);

    ComPort &m_port;
    std::function<DeviceKind()> m_connectedDevice;
    std::optional<TransmitterList> m_lastRead;
    QString m_lastBackupPath;
    QList<StoredDifference> m_lastDifferences;
    bool m_reading = false;
};
