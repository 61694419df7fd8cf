// TMainform: the receiver's list of paired transmitters. The list is read when the receiver
// page becomes the shown page, shown in the page's grid and count, and edited in the list
// editor, which the "Manage list" action opens.
#include "ui/umain.h"

#include "ui/subscriber_grids.h"
#include "ui/uCallers.h"

#include <QLabel>

ReceiverList &TMainform::receiverList()
{
    if (!m_receiverList)
        m_receiverList =
            std::make_unique<ReceiverList>(*m_port, [this] { return m_connection->Device; });
    return *m_receiverList;
}

TCallersForm &TMainform::callersForm()
{
    if (!m_callersForm) {
        CallersFormSetup setup;
        setup.lists = &receiverList();
        setup.dialogs = m_dialogs;
        setup.FillSubcriberLists = [this](bool onMainform, bool onCallersForm) {
            FillSubcriberLists(onMainform, onCallersForm);
        };
        setup.TransmitterListsFileFolder = [this] { return TransmitterListsFileFolder(); };
        setup.mainCaption = [this] { return windowTitle(); };
        setup.receiverIdentification = [this] { return m_connection->DeviceString; };
        m_callersForm = new TCallersForm(std::move(setup), this);
    }
    return *m_callersForm;
}

void TMainform::GetCallerList()
{
    // Skipped while a clone waits for the user: the list to be cloned stays.
    if (listChanged(receiverList().GetCallerList()))
        FillSubcriberLists(true, true);
}

void TMainform::FillSubcriberLists(bool onMainform, bool onCallersForm)
{
    ::FillSubcriberLists(receiverList().SubscriberList,
                         {Callergrid, onCallersForm ? callersForm().CallerGrid : nullptr,
                          LabelPairedTransmitterCount},
                         onMainform, onCallersForm);
}

void TMainform::showCallersFormModal()
{
    callersForm().exec();
}
