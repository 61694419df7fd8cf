// MainWindow: the receiver's list of paired transmitters. The list is read when the receiver
// page becomes the shown page, shown in the page's grid and count, and edited in the list
// editor, which the "Manage list" action opens.
#include "ui/main_window.h"

#include "ui/device_pages.h"

#include "app/dialog_service.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "device/usb_port_facts.h"
#include "ui/receiver_list_window.h"
#include "ui/transmitter_grids.h"

#include <QLabel>

ReceiverList &MainWindow::receiverList()
{
    if (!m_receiverList)
        m_receiverList =
            std::make_unique<ReceiverList>(*m_port, [this] { return m_connection->deviceKind; });
    return *m_receiverList;
}

ReceiverListWindow &MainWindow::receiverListWindow()
{
    if (!m_receiverListWindow) {
        ReceiverListWindowSetup setup;
        setup.lists = &receiverList();
        setup.dialogs = m_dialogs;
        setup.fillTransmitterGrids = [this](bool inMainWindow, bool inListWindow) {
            fillTransmitterGrids(inMainWindow, inListWindow);
        };
        setup.transmitterListsFileFolder = [this] { return transmitterListsFileFolder(); };
        setup.mainCaption = [this] { return windowTitle(); };
        setup.receiverOrigin = [this] {
            const UsbPortFacts usb = usbPortFacts(m_port->portName());
            return ListOrigin{m_connection->deviceIdentification,
                              QStringLiteral("%1.%2")
                                  .arg(m_connection->versionMajor)
                                  .arg(m_connection->versionMinor),
                              m_port->portName(), usb.serialNumber, usb.portPath};
        };
        m_receiverListWindow = new ReceiverListWindow(std::move(setup), this);
    }
    return *m_receiverListWindow;
}

void MainWindow::readList()
{
    // A port closed already (a version reply that never came) has shown "not connected".
    const bool asked = m_port->connected();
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
            m_dialogs->showMessage(MessageKind::Warning,
                                   tk::tr("The list of paired transmitters could not be read "
                                          "from the receiver. The list shown has not been "
                                          "changed."),
                                   mbOK);
        break;
    }
}

void MainWindow::fillTransmitterGrids(bool inMainWindow, bool inListWindow)
{
    // A receiver page or list editor not built yet shows the list when it is.
    if (!receiverPage)
        m_listShown = inMainWindow || m_listShown.value_or(false);
    ::fillTransmitterGrids(receiverList().transmitters,
                           {receiverPage ? receiverPage->transmitterGrid : nullptr,
                            m_receiverListWindow ? m_receiverListWindow->transmitterGrid : nullptr,
                            receiverPage ? receiverPage->transmitterCountLabel : nullptr},
                           inMainWindow, inListWindow);
}

void MainWindow::showReceiverListWindowModal()
{
    receiverListWindow().exec();
}
