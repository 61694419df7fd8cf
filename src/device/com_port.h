// The serial port every device exchange runs over, and the three transport helpers built
// on it. Reads block with the device protocol's timeouts: a Read of N bytes ends when all
// N arrived, after a gap of more than 2100 ms between bytes (timed from the first byte),
// or 3000 + 10 * N ms after it began, and returns the count it got.
//
// ComPort is a seam: QtComPort drives a real (or pseudo-terminal) port through
// QSerialPort; tests of pure logic use an in-memory port.
#pragma once

#include "app/clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>

// An observer of the bytes that cross the port: the protocol trace, a verbose console.
// Called on the thread of the exchange, after each write and each read that got bytes.
class FrameListener
{
public:
    enum class Direction { Written, Read };
    virtual ~FrameListener() = default;
    virtual void frame(Direction direction, const QByteArray &bytes) = 0;
};

class ComPort : public QObject
{
    Q_OBJECT

public:
    static constexpr int kReadIntervalTimeoutMs = 2100;
    static constexpr int kReadTotalTimeoutPerByteMs = 10;
    static constexpr int kReadTotalTimeoutConstantMs = 3000;
    static constexpr int kWriteTotalTimeoutPerByteMs = 10;
    static constexpr int kWriteTotalTimeoutConstantMs = 2000;

    // Windows names its first serial port COM1; elsewhere no port is chosen until one is
    // found.
#ifdef Q_OS_WIN
    static inline const QString kInitialPortName = QStringLiteral("COM1");
#else
    static inline const QString kInitialPortName{};
#endif

    explicit ComPort(QObject *parent = nullptr);

    QString portName() const
    {
        return m_portName;
    }
    // Changes the name used by the next open; an open port whose name differs is closed
    // and opened again at once under the new name (both signals).
    void setPortName(const QString &name);

    bool connected() const
    {
        return isPortOpen();
    }
    // Opens with exclusive access and the line settings, then emits afterOpen. Does
    // nothing when already open. Throws TkError when the port cannot be opened or no port
    // name is set.
    void open();
    // Only if open: closes, then emits afterClose.
    void close();

    // Throw TkError when the port is closed or the driver fails; a failing port is closed
    // (with afterClose) before the error is raised, so a vanished device never spins.
    int write(const char *data, int len);
    int read(char *data, int len);
    int inputCount();
    int outputCount();
    // Discards what has arrived and not been read: stale bytes before a command. What is
    // still on its way to the device stays, so a command's tail is never cut off.
    void clearInput();

    // Listeners are not owned; remove one before it dies.
    void addFrameListener(FrameListener *listener);
    void removeFrameListener(FrameListener *listener);

    // The clock of the exchanges on this port: the fixed waits and deadlines of the
    // protocol. Real time unless another is given.
    const Clock &clock() const
    {
        return m_clock;
    }
    void setClock(Clock clock)
    {
        m_clock = std::move(clock);
    }

Q_SIGNALS:
    void afterOpen();
    void afterClose();

protected:
    virtual bool isPortOpen() const = 0;
    virtual void openPort(const QString &name) = 0; // throws TkError
    virtual void closePort() = 0;
    virtual int writePort(const char *data, int len) = 0;
    virtual int readPort(char *data, int len) = 0;
    virtual int inputCountPort() = 0;
    virtual int outputCountPort() = 0;
    virtual void clearInputPort() = 0;

private:
    void tellListeners(FrameListener::Direction direction, const char *data, int len);

    QString m_portName = kInitialPortName;
    std::vector<FrameListener *> m_frameListeners;
    Clock m_clock = Clock::steady();
};

// Sends the bytes of s with one write, then waits until the output queue is empty.
int writeStringToPort(ComPort &port, const QByteArray &s);
// Sends a command after which the device leaves the line at once (the update command):
// like WriteStringToPort, but the port failing or vanishing while the output queue drains
// is the device doing what it was told, not an error. A port that is closed, or a write
// that fails, still raises.
int writeLastCommandToPort(ComPort &port, const QByteArray &s);
// Sends len bytes with one write and returns at once.
int writeBytesToPort(ComPort &port, const char *Buffer, int len);
