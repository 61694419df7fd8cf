/*
 * Implements the port-independent half of ComPort. Each public operation calls a virtual *Port
 * method through guarded, which rejects a closed port and closes the port when the driver throws
 * TkError. open, close and setPortName keep the afterOpen and afterClose signals in step with the
 * real state. Reads and writes are logged as hex and copied to the frame listeners. The write
 * helpers add an optional wait for the output queue to drain, bounded by the write timeouts.
 */
#include "device/com_port.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "device/device_log.h"

#include <algorithm>
#include <thread>

namespace
{

// Runs one driver operation of an open port. A driver failure closes the port before the
// error goes on to the caller: a vanished device must not be polled again and again.
template <typename Operation> int guarded(ComPort &port, Operation &&operation)
{
    // A closed port fails before any driver call.
    if (!port.connected())
        throw TkError(tk::tr("The serial port %1 is not open.").arg(port.portName()));
    try {
        return operation();
    } catch (const TkError &error) {
        qCWarning(lcDevice) << "port" << port.portName() << "failed:" << error.message();
        // close emits afterClose before the rethrow; other exception types pass through without
        // closing.
        port.close();
        throw;
    }
}

} // namespace

ComPort::ComPort(QObject *parent) : QObject(parent) {}

void ComPort::setPortName(const QString &name)
{
    if (name == m_portName)
        return;
    m_portName = name;
    // A closed port just keeps the new name for its next open.
    if (isPortOpen()) {
        close();
        open();
    }
}

void ComPort::open()
{
    if (isPortOpen())
        return;
    if (m_portName.isEmpty())
        throw TkError(tk::tr("No serial port has been found."));
    openPort(m_portName);
    qCDebug(lcDevice) << "opened" << m_portName;
    // afterOpen is emitted only when openPort returned without throwing.
    Q_EMIT afterOpen();
}

void ComPort::close()
{
    if (!isPortOpen())
        return;
    closePort();
    qCDebug(lcDevice) << "closed" << m_portName;
    Q_EMIT afterClose();
}

int ComPort::write(const char *data, int len)
{
    const int written = guarded(*this, [&] { return writePort(data, len); });
    // Only the bytes actually written are logged and passed to listeners.
    qCDebug(lcDevice).noquote() << ">>" << QByteArray(data, written).toHex(' ');
    tellListeners(FrameListener::Direction::Written, data, written);
    return written;
}

int ComPort::read(char *data, int len)
{
    const int got = guarded(*this, [&] { return readPort(data, len); });
    qCDebug(lcDevice).noquote() << "<<" << QByteArray(data, got).toHex(' ')
                                << QStringLiteral("(%1 of %2)").arg(got).arg(len);
    tellListeners(FrameListener::Direction::Read, data, got);
    return got;
}

int ComPort::inputCount()
{
    return guarded(*this, [&] { return inputCountPort(); });
}

int ComPort::outputCount()
{
    return guarded(*this, [&] { return outputCountPort(); });
}

void ComPort::clearInput()
{
    // guarded expects an int result, so the lambda returns a dummy 0.
    guarded(*this, [&] {
        clearInputPort();
        return 0;
    });
}

void ComPort::addFrameListener(FrameListener *listener)
{
    m_frameListeners.push_back(listener);
}

void ComPort::removeFrameListener(FrameListener *listener)
{
    // std::erase removes every copy of the pointer, even one added twice.
    std::erase(m_frameListeners, listener);
}

void ComPort::tellListeners(FrameListener::Direction direction, const char *data, int len)
{
    // Empty reads are not reported, and nothing is copied when no one listens.
    if (len <= 0 || m_frameListeners.empty())
        return;
    // One copy of the bytes is shared by all listeners.
    const QByteArray bytes(data, len);
    for (FrameListener *listener : m_frameListeners)
        listener->frame(direction, bytes);
}

namespace
{
// The output queue of a device that stops taking data would never drain: give up after
// the time a write of that many bytes may take at most.
void waitForOutputDrained(ComPort &port, qsizetype bytes)
{
    // A 20-byte write may take 2000 + 10 * 20 = 2200 ms before the device is deemed stuck.
    const std::uint32_t limit =
        ComPort::kWriteTotalTimeoutConstantMs + ComPort::kWriteTotalTimeoutPerByteMs * bytes;
    const TickSource ticks = steadyTickSource();
    const std::uint32_t start = ticks();
    while (port.outputCount() > 0) {
        // Unsigned subtraction keeps the elapsed time right across a tick wrap-around.
        if (std::uint32_t(ticks() - start) >= limit)
            throw TkError(tk::tr("The device on %1 does not take data.").arg(port.portName()));
        // Polls the queue every 100 microseconds.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
} // namespace

int writeStringToPort(ComPort &port, const QByteArray &s)
{
    const int written = port.write(s.constData(), int(s.size()));
    waitForOutputDrained(port, s.size());
    return written;
}

int writeLastCommandToPort(ComPort &port, const QByteArray &s)
{
    const int written = port.write(s.constData(), int(s.size()));
    // Only the drain is forgiven; a failed write on the line above still throws.
    try {
        waitForOutputDrained(port, s.size());
    } catch (const TkError &error) {
        qCInfo(lcDevice) << "port left while" << s << "drained:" << error.message();
    }
    return written;
}

int writeBytesToPort(ComPort &port, const char *Buffer, int len)
{
    // No drain wait: the caller may queue further bytes at once.
    return port.write(Buffer, len);
}
