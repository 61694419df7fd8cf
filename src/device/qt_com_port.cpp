#include "device/qt_com_port.h"

#include "app/tk_error.h"
#include "app/translate.h"
#include "device/device_log.h"
#include "device/usb_port_access.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace
{

bool isDeviceGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
           error == QSerialPort::WriteError;
}

void clearHangUpOnClose(int fd)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0 || !(tio.c_cflag & HUPCL))
        return;
    tio.c_cflag &= ~tcflag_t(HUPCL);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        qCWarning(lcDevice) << "HUPCL could not be cleared:" << strerror(errno);
}

} // namespace

QtComPort::QtComPort(QObject *parent) : ComPort(parent)
{
    connect(&m_serial, &QSerialPort::errorOccurred, this, &QtComPort::onErrorOccurred);
}

QtComPort::~QtComPort()
{
    // No signals from a dying port: their receivers may be gone already.
    m_serial.close();
}

bool QtComPort::isPortOpen() const
{
    return m_serial.isOpen();
}

void QtComPort::openPort(const QString &name)
{
    m_gone = false;
    // Every name of one device (ttyACM0, /dev/serial/by-id/...) takes the one lock of the
    // device itself, so two programs cannot both hold it under different names.
    const QString device =
        QFileInfo(name.contains(u'/') ? name : QStringLiteral("/dev/") + name).canonicalFilePath();
    m_serial.setPortName(device.isEmpty() ? name : device);
    m_serial.setBaudRate(QSerialPort::Baud115200);
    m_serial.setDataBits(QSerialPort::Data8);
    m_serial.setParity(QSerialPort::NoParity);
    m_serial.setStopBits(QSerialPort::OneStop);
    m_serial.setFlowControl(QSerialPort::NoFlowControl);
    // QSerialPort locks the device, which gives the exclusive access.
    if (!m_serial.open(QIODevice::ReadWrite)) {
        const QString reason = m_serial.errorString();
        const bool denied = m_serial.error() == QSerialPort::PermissionError;
        m_serial.clearError();
        if (denied && !portAccessible(name))
            throw TkError(portAccessDeniedMessage(name));
        // Refused before a byte is sent, naming the holder so the user knows where to look.
        if (const QString holder = portLockHolder(m_serial.portName()); !holder.isEmpty())
            throw TkError(tk::tr("The port %1 is in use by %2. Close the connection there, "
                                 "then try again.")
                              .arg(name, holder));
        throw TkError(tk::tr("The serial port %1 cannot be opened: %2").arg(name, reason));
    }
    // The device wants DTR and RTS off. Opening raised them; drop them before anything is
    // sent, and keep the close from toggling them (HUPCL) behind the program's back.
    clearHangUpOnClose(int(m_serial.handle()));
    // A pseudo-terminal has no modem lines; the port stays usable without them.
    if (!m_serial.setDataTerminalReady(false) || !m_serial.setRequestToSend(false))
        m_serial.clearError();
}

void QtComPort::closePort()
{
    m_serial.close();
    m_serial.clearError();
    m_gone = false;
}

int QtComPort::writePort(const char *data, int len)
{
    const QScopedValueRollback scope(m_inOperation, true);
    throwIfGone();
    const qint64 queued = m_serial.write(data, len);
    if (queued < 0)
        fail(tk::tr("Writing to %1 failed: %2"));
    const int timeoutMs = kWriteTotalTimeoutConstantMs + kWriteTotalTimeoutPerByteMs * len;
    QElapsedTimer clock;
    clock.start();
    while (m_serial.bytesToWrite() > 0) {
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            break;
        if (!m_serial.waitForBytesWritten(left)) {
            throwIfGone();
            if (m_serial.error() != QSerialPort::TimeoutError &&
                m_serial.error() != QSerialPort::NoError)
                fail(tk::tr("Writing to %1 failed: %2"));
            m_serial.clearError();
        }
    }
    throwIfGone();
    const int unsent = int(m_serial.bytesToWrite());
    // What did not go out in time must not go out later, ahead of the next command.
    if (unsent > 0 && !m_serial.clear(QSerialPort::Output))
        fail(tk::tr("Writing to %1 failed: %2"));
    return len - unsent;
}

int QtComPort::readPort(char *data, int len)
{
    const QScopedValueRollback scope(m_inOperation, true);
    throwIfGone();
    const qint64 totalMs = kReadTotalTimeoutConstantMs + qint64(kReadTotalTimeoutPerByteMs) * len;
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteAt = -1;
    int got = 0;
    while (got < len) {
        const qint64 n = m_serial.read(data + got, len - got);
        if (n < 0)
            fail(tk::tr("Reading from %1 failed: %2"));
        if (n > 0) {
            got += int(n);
            lastByteAt = clock.elapsed();
            continue;
        }
        qint64 waitMs = totalMs - clock.elapsed();
        if (lastByteAt >= 0)
            waitMs = std::min(waitMs, lastByteAt + kReadIntervalTimeoutMs - clock.elapsed());
        if (waitMs <= 0)
            break;
        if (!m_serial.waitForReadyRead(int(waitMs))) {
            throwIfGone();
            if (m_serial.error() != QSerialPort::TimeoutError &&
                m_serial.error() != QSerialPort::NoError)
                fail(tk::tr("Reading from %1 failed: %2"));
            m_serial.clearError();
        }
    }
    return got;
}

int QtComPort::inputCountPort()
{
    throwIfHungUp();
    // Bytes still in the driver plus those Qt has taken from it already.
    int pending = 0;
    if (::ioctl(int(m_serial.handle()), FIONREAD, &pending) < 0)
        fail(tk::tr("Reading from %1 failed: %2"));
    return pending + int(m_serial.bytesAvailable());
}

int QtComPort::outputCountPort()
{
    throwIfHungUp();
    int pending = 0;
    if (::ioctl(int(m_serial.handle()), TIOCOUTQ, &pending) < 0)
        fail(tk::tr("Writing to %1 failed: %2"));
    return pending + int(m_serial.bytesToWrite());
}

void QtComPort::clearInputPort()
{
    throwIfGone();
    if (!m_serial.clear(QSerialPort::Input))
        fail(tk::tr("Clearing the buffers of %1 failed: %2"));
}

void QtComPort::onErrorOccurred(QSerialPort::SerialPortError error)
{
    if (!isDeviceGone(error) || m_gone || !m_serial.isOpen())
        return;
    // A wake-up that finds no byte to read is reported as a read error too (with whatever
    // errno was left), mostly on a busy machine. Only a line that has hung up is gone.
    if (error == QSerialPort::ReadError && lineAlive()) {
        qCDebug(lcDevice) << "read error on a live line:" << m_serial.errorString();
        m_serial.clearError();
        return;
    }
    m_gone = true;
    qCWarning(lcDevice) << "device on" << portName() << "is gone:" << m_serial.errorString();
    if (m_inOperation)
        return; // the running operation throws, and ComPort closes the port
    // Reported from the event loop: close at once, or Qt repeats the error endlessly.
    try {
        close();
    } catch (const std::exception &closeError) {
        qCWarning(lcDevice) << "closing after the error failed:" << closeError.what();
    }
}

bool QtComPort::lineAlive() const
{
    // A hung-up line, and a pseudo-terminal whose other side has closed, report a hang-up;
    // neither fails a write or a request for the queue counts.
    pollfd line{int(m_serial.handle()), POLLIN, 0};
    return ::poll(&line, 1, 0) >= 0 && !(line.revents & (POLLHUP | POLLERR | POLLNVAL));
}

void QtComPort::throwIfHungUp()
{
    if (!lineAlive())
        m_gone = true;
    throwIfGone();
}

void QtComPort::fail(const QString &what)
{
    const QString reason = m_serial.errorString();
    m_serial.clearError();
    throw TkError(what.arg(portName(), reason));
}

void QtComPort::throwIfGone()
{
    if (m_gone)
        throw TkError(tk::tr("The device on %1 is gone.").arg(portName()));
}
