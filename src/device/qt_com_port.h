// The serial port of a real device (or of a simulator's pseudo-terminal) on QSerialPort,
// used blocking without an event loop: 115200 bit/s 8N1, no flow control, DTR and RTS
// held off. Port names are those QSerialPortInfo lists (ttyACM0) or absolute paths
// (/dev/pts/5).
#pragma once

#include "device/com_port.h"

#include <QSerialPort>

class QtComPort : public ComPort
{
    Q_OBJECT

public:
    explicit QtComPort(QObject *parent = nullptr);
    ~QtComPort() override;

protected:
    bool isPortOpen() const override;
    void openPort(const QString &name) override;
    void closePort() override;
    int writePort(const char *data, int len) override;
    int readPort(char *data, int len) override;
    int inputCountPort() override;
    int outputCountPort() override;
    void clearInputPort() override;

private:
    void onErrorOccurred(QSerialPort::SerialPortError error);
    bool lineAlive() const;
    void throwIfHungUp();
    [[noreturn]] void fail(const QString &what);
    void throwIfGone();

    QSerialPort m_serial;
    // Set by the first read or resource error; the port is closed at the next chance.
    bool m_gone = false;
    // True while a blocking operation runs; errors then surface as its exception.
    bool m_inOperation = false;
};
