/*
 * Implements the driver hooks of ComPort over two byte buffers. A write is appended to the written
 * record and, when a responder is set, the responder's answer to those exact bytes is queued as
 * input. Reads then take that input from the front. Read, write, the two counts and clearing first
 * throw TkError while driver faults are on.
 */
#include "support/memory_com_port.h"

#include "app/tk_error.h"

#include <cstring>

MemoryComPort::MemoryComPort(QObject *parent) : ComPort(parent)
{
    // A port of its own, open without further ado; the name is never looked up.
    setPortName(QStringLiteral("memory"));
    setClock(m_virtualClock.clock());
}

void MemoryComPort::openPort(const QString &name)
{
    // Throws before m_open is set, so a failed open leaves the port closed and records no name.
    if (m_openFails)
        throw TkError(QStringLiteral("The serial port %1 cannot be opened.").arg(name));
    m_open = true;
    m_openedNames << name;
}

int MemoryComPort::writePort(const char *data, int len)
{
    failIfBroken();
    const QByteArray bytes(data, len);
    m_written += bytes;
    if (m_responder)
        m_input += m_responder(bytes);
    return len;
}

int MemoryComPort::readPort(char *data, int len)
{
    failIfBroken();
    const int got = std::min(len, int(m_input.size()));
    std::memcpy(data, m_input.constData(), size_t(got));
    m_input.remove(0, got);
    return got;
}

int MemoryComPort::inputCountPort()
{
    failIfBroken();
    return int(m_input.size());
}

int MemoryComPort::outputCountPort()
{
    failIfBroken();
    return 0;
}

void MemoryComPort::clearInputPort()
{
    failIfBroken();
    ++m_clearCount;
    m_input.clear();
}

void MemoryComPort::failIfBroken() const
{
    if (m_driverFails)
        throw TkError(QStringLiteral("The driver of %1 failed.").arg(portName()));
}
