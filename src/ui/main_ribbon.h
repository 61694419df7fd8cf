// The main window's ribbon: the connection group (port list, lamp, the device's
// identification), the commands (manual, update check, language, website) and the support
// commands (connection check, protocol trace, support information). It creates the
// window's actions, the device pages' buttons included: they belong to the window, so
// their keys work anywhere in it while it is active.
#pragma once

#include "ui/ribbon.h"

class ComPort;
class ConnectionGroup;
class DeviceConnection;
class PortList;
class QMenu;

class MainRibbon : public Ribbon
{
    Q_OBJECT

public:
    // shortcutGate: filters the actions' events; it swallows a shortcut while another
    // window is active.
    MainRibbon(QWidget &window, QObject &shortcutGate, PortList &ports, ComPort &port,
               DeviceConnection &connection, QWidget *parent = nullptr);

    ConnectionGroup *connectionGroup = nullptr;
    QMenu *languageMenu = nullptr;
    QAction *germanAction = nullptr;
    QAction *englishAction = nullptr;

    QAction *updateDeviceAction = nullptr;
    QAction *manualAction = nullptr;
    QAction *checkUpdateAction = nullptr;
    QAction *websiteAction = nullptr;
    QAction *setClockAction = nullptr;
    QAction *manageListAction = nullptr;
    QAction *resetSettingsAction = nullptr;
    QAction *firmwareNewsAction = nullptr;
    QAction *connectionCheckAction = nullptr;
    QAction *protocolTraceAction = nullptr;
    QAction *supportInformationAction = nullptr;

private:
    void createActions(QWidget &window, QObject &shortcutGate);
    void buildGroups(PortList &ports, ComPort &port, DeviceConnection &connection);
};
