#include "ui/list_coordinator.h"

#include "app/dialog_service.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "device/connection.h"
#include "device/usb_port_facts.h"
#include "ui/device_pages.h"
#include "ui/receiver_list_window.h"
#include "ui/transmitter_grids.h"

#include <QLabel>

ListCoordinator::ListCoordinator(ComPort &port, DeviceConnection &connection,
                                 DialogService &dialogs, QWidget &owner)
    : m_port(port), m_connection(connection), m_dialogs(dialogs), m_owner(owner)
{
}

ListCoordinator::~ListCoordinator() = default;

ReceiverList &ListCoordinator::receiverList()
{
    if (!m_list)
        m_list = std::make_unique<ReceiverList>(m_port, [this] { return m_connection.deviceKind; });
    return *m_list;
}

ReceiverListWindow &ListCoordinator::receiverListWindow()
{
    if (!m_editor) {
        ReceiverListWindowSetup setup;
        setup.lists = &receiverList();
        setup.dialogs = &m_dialogs;
        setup.fillTransmitterGrids = [this](bool inMainWindow, bool inListWindow) {
            fillTransmitterGrids(inMainWindow, inListWindow);
        };
        setup.mainCaption = [this] { return m_owner.windowTitle(); };
        setup.receiverOrigin = [this] {
            const UsbPortFacts usb = usbPortFacts(m_port.portName());
            return ListOrigin{m_connection.deviceIdentification,
                              QStringLiteral("%1.%2")
                                  .arg(m_connection.versionMajor)
                                  .arg(m_connection.versionMinor),
                              m_port.portName(), usb.serialNumber, usb.portPath};
        };
        m_editor = new ReceiverListWindow(std::move(setup), &m_owner);
    }
    return *m_editor;
}

void ListCoordinator::setReceiverPage(ReceiverPage *page)
{
    m_page = page;
    if (m_shownBeforePage)
        fillTransmitterGrids(*m_shownBeforePage, false);
}

void ListCoordinator::readList()
{
    // A port closed already (a version reply that never came) has shown "not connected".
    const bool asked = m_port.connected();
    switch (receiverList().readList()) {
    case ListReadResult::Read:
        fillTransmitterGrids(true, true);
        break;
    case ListReadResult::Skipped:
        break; // a clone waits for the user: the list to be cloned stays
    case ListReadResult::NoReply:
    case ListReadResult::Incomplete:
    case ListReadResult::Interrupted:
        if (asked)
            m_dialogs.showMessage(MessageKind::Warning,
                                  tk::tr("The list of paired transmitters could not be read "
                                         "from the receiver. The list shown has not been "
                                         "changed."),
                                  mbOK);
        break;
    }
}

void ListCoordinator::fillTransmitterGrids(bool inMainWindow, bool inListWindow)
{
    if (!m_page)
        m_shownBeforePage = inMainWindow || m_shownBeforePage.value_or(false);
    ::fillTransmitterGrids(receiverList().transmitters,
                           {m_page ? m_page->transmitterGrid : nullptr,
                            m_editor ? m_editor->transmitterGrid : nullptr,
                            m_page ? m_page->transmitterCountLabel : nullptr},
                           inMainWindow, inListWindow);
}

void ListCoordinator::manageList()
{
    fillTransmitterGrids(true, true);
    receiverListWindow().exec();
}
