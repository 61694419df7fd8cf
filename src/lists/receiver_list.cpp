/*
 * Holds the main window's list and guards each transfer of it. readList, verify and
 * readDestinationList set m_reading while they wait, so a write asked for meanwhile is Busy and
 * another readList is Skipped. A write passes refusal, then a backup where one is planned, then
 * write, which sends and then hands over to verify. readList, verify and readDestinationList keep
 * m_lastRead as the list the receiver is taken to hold, the copy a later backup saves.
 */
#include "lists/receiver_list.h"

#include "app/dialog_service.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "lists/list_backup.h"
#include "lists/lists_log.h"

#include <QScopeGuard>

ReceiverList::ReceiverList(ComPort &port, std::function<DeviceKind()> connectedDevice)
    : m_port(port), m_connectedDevice(std::move(connectedDevice))
{
}

ListReadResult ReceiverList::readList(const ListReadOptions &options)
{
    // The read handles events while it waits, so a second read could start inside it and
    // mix its bytes with this one's.
    if (Cloning || m_reading)
        return ListReadResult::Skipped;
    m_reading = true;
    // The guard clears m_reading on every way out of the function, exceptions included.
    const auto done = qScopeGuard([this] { m_reading = false; });

    // Reset first, so a failed read leaves lastRead empty while transmitters stays as it was.
    m_lastRead.reset();
    TransmitterList received;
    const ListReadResult result = readReceiverList(m_port, received, options);
    if (result == ListReadResult::Read) {
        // A separate copy, so later changes to transmitters do not alter what a backup saves.
        m_lastRead = received.clone();
        transmitters = std::move(received);
    }
    return result;
}

std::optional<ListSendResult> ReceiverList::refusal() const
{
    // Checked before anything else, so a list that cannot be written throws even while Busy or
    // with no receiver attached.
    receiverListPayload(transmitters); // a list that cannot be written fails first
    if (m_reading)
        return ListSendResult::Busy;
    if (m_connectedDevice() != deRX8)
        return ListSendResult::NoReceiver;
    return std::nullopt;
}

ListSendResult ReceiverList::write(const ListReadOptions &readBack)
{
    // Cleared first, so the differences belong only to the latest write; a send that fails leaves
    // them empty.
    m_lastDifferences.clear();
    const ListSendResult result = sendReceiverList(m_port, transmitters);
    if (result != ListSendResult::Sent)
        return result;
    return verify(readBack);
}

ListSendResult ReceiverList::verify(const ListReadOptions &readBack)
{
    // Keeps a readList started by events during the read-back Skipped, and a write asked for
    // meanwhile Busy.
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    TransmitterList stored;
    if (readReceiverList(m_port, stored, readBack) != ListReadResult::Read) {
        qCWarning(lcLists) << "the list written could not be read back";
        // A receiver that left before it could be asked may hold part of the list at most.
        if (!m_port.connected())
            return ListSendResult::PortFailed;
        // All of it went out; that is the best guess of what a later write replaces.
        m_lastRead = transmitters.clone();
        return ListSendResult::NotVerified;
    }
    // Compared before stored is moved into m_lastRead.
    m_lastDifferences = storedDifferences(transmitters, stored);
    // What the receiver holds: a later write backs up this.
    m_lastRead = std::move(stored);
    if (!m_lastDifferences.isEmpty()) {
        qCWarning(lcLists) << "the receiver holds" << m_lastDifferences.size()
                           << "entries other than written";
        return ListSendResult::NotStored;
    }
    return ListSendResult::Sent;
}

ListSendResult ReceiverList::writeList(const ListReadOptions &readBack)
{
    if (const auto refused = refusal())
        return *refused;
    return write(readBack);
}

ListSendResult ReceiverList::writeListWithBackup(const ListBackupPlan &backup,
                                                 const ListReadOptions &readBack)
{
    m_lastBackupPath.clear();
    if (const auto refused = refusal())
        return *refused;
    // With no m_lastRead (nothing read yet, or the last read failed), nothing is backed up and the
    // write goes on. The lambda hands the backup a clone, so m_lastRead stays.
    if (m_lastRead && !backUp([this] { return m_lastRead->clone(); }, backup))
        return ListSendResult::Cancelled;
    return write(readBack);
}

ListSendResult ReceiverList::copyListWithBackup(DialogService &dialogs,
                                                const ListBackupPlan &backup,
                                                const ListReadOptions &readOptions)
{
    m_lastBackupPath.clear();
    // Checked before the dialog, so nothing is asked of the user for a list that cannot be
    // written.
    receiverListPayload(transmitters);
    Cloning = true;
    // Clears Cloning on cancel, refusal, success or exception alike.
    const auto done = qScopeGuard([this] { Cloning = false; });
    const int answer = dialogs.showMessage(
        MessageKind::Information,
        tk::tr("1. Please remove the source receiver.\n\r2. Now connect the destination receiver "
               "to the PC and close this window with OK button.") +
            QStringLiteral("\n\n") +
            tk::tr("Before the list is written, the destination receiver's own list is read once "
                   "more and saved as a backup."),
        mbOK | mbCancel);
    if (answer != mbOK)
        return ListSendResult::Cancelled;
    // Checked after the swap, so it judges the destination device now on the port.
    if (const auto refused = refusal())
        return *refused;
    // A destination list that cannot be read throws inside backUp and counts as a failed backup.
    if (!backUp([&] { return readDestinationList(readOptions); }, backup))
        return ListSendResult::Cancelled;
    return write(readOptions);
}

bool ReceiverList::backUp(const std::function<TransmitterList()> &replaced,
                          const ListBackupPlan &plan)
{
    try {
        // The list first: for a clone, reading it is what makes the destination known.
        const TransmitterList list = replaced();
        m_lastBackupPath = writeListBackup(list, plan.origin(), plan.now(), plan.listFolder);
        qCInfo(lcLists) << "backed up the receiver's list to" << m_lastBackupPath;
        return true;
    } catch (const TkError &error) {
        qCWarning(lcLists) << "backup failed:" << error.message();
        // An unset writeWithoutBackup gives false, so the caller returns Cancelled and nothing is
        // sent.
        return plan.writeWithoutBackup && plan.writeWithoutBackup(error.message());
    }
}

TransmitterList ReceiverList::readDestinationList(const ListReadOptions &options)
{
    m_reading = true;
    const auto done = qScopeGuard([this] { m_reading = false; });
    TransmitterList list;
    if (readReceiverList(m_port, list, options) != ListReadResult::Read)
        throw TkError(tk::tr("The list of the connected receiver could not be read."));
    // From here on, m_lastRead holds the destination's list rather than the source's.
    m_lastRead = list.clone();
    return list;
}
