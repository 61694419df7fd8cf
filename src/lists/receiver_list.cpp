#include "lists/receiver_list.h"

#include "app/dialog_service.h"
#include "app/translate.h"
#include "lists/list_backup.h"

#include <QScopeGuard>

ReceiverList::ReceiverList(ComPort &port, std::function<TDeviceEnum()> connectedDevice)
    : m_port(port), m_connectedDevice(std::move(connectedDevice))
{
}

ListReadResult ReceiverList::GetCallerList(const ListReadOptions &options)
{
    // The read handles events while it waits, so a second read could start inside it and
    // mix its bytes with this one's.
    if (Cloning || m_reading)
        return ListReadResult::Skipped;
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });

    m_lastRead.reset();
    TSubscriberList received;
    const ListReadResult result = readReceiverList(m_port, received, options);
    if (result == ListReadResult::Read) {
        m_lastRead = received.clone();
        SubscriberList = std::move(received);
    }
    return result;
}

ListSendResult ReceiverList::SendCallerList()
{
    receiverListPayload(SubscriberList); // a list that cannot be written fails first
    if (m_reading)
        return ListSendResult::Busy;
    if (m_connectedDevice() != deRX8)
        return ListSendResult::NoReceiver;
    return sendReceiverList(m_port, SubscriberList);
}

ListSendResult ReceiverList::CloneList(DialogService &dialogs)
{
    receiverListPayload(SubscriberList);
    Cloning = true;
    const auto done = qScopeGuard([this] { Cloning = false; });
    const int answer = dialogs.showMessage(
        MessageKind::Information,
        tk::tr("1. Please remove the source receiver.\n\r2. Now connect the destination receiver "
               "to the PC and close this window with OK button."),
        mbOK | mbCancel);
    if (answer != mbOK)
        return ListSendResult::Cancelled;
    return SendCallerList();
}

QString ReceiverList::backupLastRead(const QByteArray &receiverIdentification,
                                     const QDateTime &time, const QString &listFolder) const
{
    if (!m_lastRead)
        return {};
    return WriteListBackup(*m_lastRead, receiverIdentification, time, listFolder);
}
