// The main window's receiver list, without widgets of its own: the list of paired
// transmitters with its Cloning flag, read when the receiver page is shown, shown in that
// page's grid and count and in the list editor, which it builds the first time the list is
// managed. A page or editor not built yet shows the list when it is.
#pragma once

#include "lists/receiver_list.h"

#include <QObject>
#include <memory>
#include <optional>

class ComPort;
class DeviceConnection;
class DialogService;
class QWidget;
class ReceiverListWindow;
class ReceiverPage;

class ListCoordinator : public QObject
{
    Q_OBJECT

public:
    // owner: the main window, the editor's parent, whose caption a saved list records.
    ListCoordinator(ComPort &port, DeviceConnection &connection, DialogService &dialogs,
                    QWidget &owner);
    ~ListCoordinator() override;

    ReceiverList &receiverList();
    ReceiverListWindow &receiverListWindow();
    // Built only once a list was managed or asked for.
    ReceiverListWindow *builtReceiverListWindow() const { return m_editor; }

    // The receiver page, once built: it shows what the list held before.
    void setReceiverPage(ReceiverPage *page);
    // Reads the receiver's list and shows it; a failed read keeps the list shown and says so.
    void readList();
    // Rebuilds the receiver page's grid (inMainWindow), the editor's (inListWindow) and the
    // count.
    void fillTransmitterGrids(bool inMainWindow, bool inListWindow);
    // The editor, modal, showing the list as it is.
    void manageList();

private:
    ComPort &m_port;
    DeviceConnection &m_connection;
    DialogService &m_dialogs;
    QWidget &m_owner;
    std::unique_ptr<ReceiverList> m_list;
    ReceiverListWindow *m_editor = nullptr; // child of the owner
    ReceiverPage *m_page = nullptr;
    // Set once the list was shown before the receiver page was built: true when its grid
    // was filled too, not only the count.
    std::optional<bool> m_shownBeforePage;
};
