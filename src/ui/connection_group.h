// The ribbon's connection group: the port list, the lamp that is lit while the port is
// open, and the device's identification and version as the connection reports them. It
// lays its controls into the group the ribbon gives it.
#pragma once

#include <QObject>

class ComPort;
class DeviceConnection;
class LedLamp;
class PortChooser;
class PortList;
class QLabel;
class QWidget;

class ConnectionGroup : public QObject
{
    Q_OBJECT

public:
    ConnectionGroup(QWidget *group, PortList &ports, ComPort &port, DeviceConnection &connection);

    // The lamp, lit while the port is open. The window calls it as the port opens, before
    // the connection's identification, which blocks, has begun.
    void showPortOpen(bool open);
    // The port list's placeholder and the lamp's name, in the language of now.
    void retranslate();

    PortChooser *portChooser = nullptr;
    LedLamp *lamp = nullptr;
    QLabel *identificationLabel = nullptr;
    QLabel *versionLabel = nullptr;

private:
    void build(QWidget *group, PortList &ports, ComPort &port);
    void bind(DeviceConnection &connection);
};
