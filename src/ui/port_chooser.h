// The ribbon's list of serial ports: it shows the port list as port discovery keeps it,
// with the open port's name (or "no port") where nothing is chosen, and is as wide as the
// longest name it may show. A port the user chooses goes to the port at once (an open port
// reopens under the new name), then to portChosen.
#pragma once

#include <QComboBox>

class ComPort;
class PortList;

class PortChooser : public QComboBox
{
    Q_OBJECT

public:
    static constexpr int kMinimumWidth = 95;

    PortChooser(PortList &ports, ComPort &port, QWidget *parent = nullptr);

    // The list and the placeholder as they are now; also after a change of language.
    void showPorts();

Q_SIGNALS:
    void portChosen();

private:
    bool differsFromList() const;
    void fitWidth(const QString &placeholder);
    void choose(int index);

    PortList &m_ports;
    ComPort &m_port;
};
