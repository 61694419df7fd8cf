// The receiver's list as the main window holds it: SubscriberList, the Cloning flag that
// keeps a read from replacing the list while a clone waits for the user, and the copy of
// the list as last read from the receiver, which is backed up before a write.
//
// Clone (ActionCloneList):
//   1. check the list (a list that cannot be written fails before anything is asked);
//   2. set Cloning; 3. ask the user to swap the receivers (OK / Cancel); meanwhile the
//      program goes on handling USB and connection events, and reads are skipped;
//   4. on OK write the list to the receiver connected now; 5. clear Cloning, in every case.
#pragma once

#include "device/device_types.h"
#include "lists/list_transfer.h"
#include "lists/subscriber.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class ComPort;
class DialogService;

class ReceiverList
{
public:
    // connectedDevice tells which kind of device is on the port now.
    ReceiverList(ComPort &port, std::function<TDeviceEnum()> connectedDevice);

    bool Cloning = false;
    TSubscriberList SubscriberList;

    // Replaces SubscriberList with the receiver's list when the whole list arrived; a
    // failed read leaves it as it was. Skipped while Cloning is set or while another read
    // waits for its reply.
    ListReadResult GetCallerList(const ListReadOptions &options = {});
    // Writes SubscriberList to the receiver. Throws TkError, sending nothing, when the
    // list cannot be written; NoReceiver when the device on the port is no receiver, Busy
    // while a read waits for its reply.
    ListSendResult SendCallerList();
    // The clone procedure above; throws as SendCallerList.
    ListSendResult CloneList(DialogService &dialogs);

    // The list as the last complete read gave it; empty after a failed read.
    const std::optional<TSubscriberList> &lastRead() const { return m_lastRead; }
    // Saves lastRead() as a backup (list_backup.h) and returns its path; an empty path
    // when there is nothing to back up. Throws TkError when it cannot be written.
    QString backupLastRead(const QByteArray &receiverIdentification, const QDateTime &time,
                           const QString &listFolder) const;

private:
    ComPort &m_port;
    std::function<TDeviceEnum()> m_connectedDevice;
    std::optional<TSubscriberList> m_lastRead;
    bool m_reading = false;
};
