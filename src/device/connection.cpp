/*
 * Runs the device protocol around the port's lifecycle. afterOpen starts identifyOpenedPort, which
 * sends "*D" and "*V", parses the replies and recognises the device kind from the identification
 * text. afterClose starts resetAfterClose. The shown state goes out through change signals, and
 * ConnectionHooks carries the actions that reach the rest of the program. A device that reports
 * version 0.0 is closed and reopened by reconnectionTimer through reconnectAfterTimeout.
 */
#include "device/connection.h"

#include "app/code_page.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_log.h"

#include <QScopedValueRollback>

namespace
{

constexpr int kReplyWaitMs = 50;
constexpr int kPortChoiceWaitMs = 100;
constexpr int kReconnectWaitMs = 500;
constexpr int kReconnectIntervalMs = 1000;

// A short read (the port's timeout) or a wrong byte gives false; the two bytes are consumed either
// way.
bool readHead(ComPort &port, char letter)
{
    char head[2] = {};
    return port.read(head, 2) == 2 && head[0] == '*' && head[1] == letter;
}

// A non-hex digit becomes a TkError, which identifyOpenedPort catches and shows as "not
// connected".
int hexDigit(char c)
{
    const int value = hexDigitValue(c);
    if (value < 0)
        throw TkError(tk::tr("The device reported an invalid firmware version."));
    return value;
}

} // namespace

DeviceConnection::DeviceConnection(ComPort &port, ConnectionHooks &hooks, QObject *parent)
    : QObject(parent), m_port(port), m_hooks(hooks)
{
    // The timer runs only after readVersion starts it for a 0.0 version.
    reconnectionTimer.setInterval(kReconnectIntervalMs);
    connect(&m_port, &ComPort::afterOpen, this, &DeviceConnection::identifyOpenedPort);
    connect(&m_port, &ComPort::afterClose, this, &DeviceConnection::resetAfterClose);
    connect(&reconnectionTimer, &QTimer::timeout, this, &DeviceConnection::reconnectAfterTimeout);
}

void DeviceConnection::setPictures(const DevicePictures &pictures)
{
    // Each setter emits only on a real change, so repeated resets cause no repaint.
    if (pictures == m_pictures)
        return;
    m_pictures = pictures;
    Q_EMIT picturesChanged();
}

void DeviceConnection::setDeviceLabel(const QString &text)
{
    if (text == m_deviceLabel)
        return;
    m_deviceLabel = text;
    Q_EMIT deviceLabelChanged(text);
}

void DeviceConnection::setVersionLabel(const QString &text)
{
    if (text == m_versionLabel)
        return;
    m_versionLabel = text;
    Q_EMIT versionLabelChanged(text);
}

void DeviceConnection::setProgressVisible(bool visible)
{
    if (visible == m_progressVisible)
        return;
    m_progressVisible = visible;
    Q_EMIT progressVisibleChanged(visible);
}

void DeviceConnection::setFirmwareUpdateEnabled(bool enabled)
{
    if (enabled == m_firmwareUpdateEnabled)
        return;
    m_firmwareUpdateEnabled = enabled;
    Q_EMIT firmwareUpdateEnabledChanged(enabled);
}

void DeviceConnection::identifyOpenedPort()
{
    deviceIdentification.clear();
    setProgressVisible(true);
    // A nested afterOpen during an exchange returns with the indicator shown; the outer call hides
    // it.
    if (communicating)
        return; // an identification is under way; it hides the indicator when it ends
    {
        // communicating returns to false when the block ends, whether identification succeeded or
        // threw.
        const QScopedValueRollback busy(communicating, true);
        try {
            setDeviceLabel(QString());
            setVersionLabel(tk::tr("not connected"));
            identify();
            readVersion();
        } catch (const std::exception &error) {
            qCWarning(lcDevice) << "identification failed:" << error.what();
            setDeviceLabel(QString());
            setVersionLabel(tk::tr("not connected"));
        }
    }
    // recognise runs even after a failure; an empty identification gives deNone and the
    // closed-port pictures.
    recognise();
    setFirmwareUpdateEnabled(m_hooks.queryFirmwareCatalogue(deviceKind));
    m_hooks.refreshDeviceView();
    setProgressVisible(false);
    // A pending 0.0 retry is not a failure, so identificationFailed waits for that retry's
    // outcome.
    if (deviceKind == deNone && !reconnectionTimer.isActive())
        Q_EMIT identificationFailed();
}

void DeviceConnection::identify()
{
    // Stale bytes would otherwise be taken for the reply head.
    m_port.clearInput();
    writeStringToPort(m_port, "*D");
    m_port.clock().wait(kReplyWaitMs);
    // Without a head, deviceIdentification stays empty from the start of identifyOpenedPort.
    if (!readHead(m_port, 'D'))
        return; // no identification text; the version is read all the same
    // The callback updates the label after each byte, and the return value stores the final line.
    deviceIdentification = readLine([this](const QByteArray &text) {
        deviceIdentification = text;
        setDeviceLabel(fromAnsi(text));
    });
}

void DeviceConnection::readVersion()
{
    m_port.clearInput();
    writeStringToPort(m_port, "*V");
    // No wait before the head: the read timeouts of the port give the device time to answer.
    if (!readHead(m_port, 'V')) {
        try {
            // close emits afterClose, so resetAfterClose clears the shown state.
            m_port.close();
        } catch (const std::exception &error) {
            qCWarning(lcDevice) << "closing after a missing version failed:" << error.what();
            setDeviceLabel(QString());
            setVersionLabel(tk::tr("not connected"));
        }
        return;
    }
    // Position 0 is not used; 1 is the major number, 2 and 3 the minor number.
    const QByteArray line = readLine();
    // If characters 1 to 3 are '1', '2', '2', then major is 1, minor is 0x22 = 34, and the label
    // reads "V1.34".
    if (line.size() < 4)
        throw TkError(tk::tr("The device reported an invalid firmware version."));
    const int major = hexDigit(line.at(1));
    const int minor = hexDigit(line.at(2)) * 16 + hexDigit(line.at(3));
    versionMajor = std::int16_t(major);
    versionMinor = std::uint8_t(minor);
    setVersionLabel(QStringLiteral("V%1.%2").arg(versionMajor).arg(versionMinor));
    // Closing runs resetAfterClose; the timer then reopens after 1000 ms, plus the 500 ms wait in
    // reconnectAfterTimeout.
    if (versionMajor == 0 && versionMinor == 0) {
        // The device is not ready yet: try again shortly.
        m_port.close();
        setVersionLabel(tk::tr("reconnecting"));
        reconnectionTimer.start();
    }
}

QByteArray DeviceConnection::readLine(const std::function<void(const QByteArray &)> &grew)
{
    // The reply buffer holds the line with its LF; a device that never ends the line, or
    // falls silent, must not hold the window forever.
    QByteArray line;
    // At most 49 characters, kReplyBufferSize less one for the LF.
    while (line.size() < kReplyBufferSize - 1) {
        char byte = 0;
        // A one-byte read returns 0 on timeout; the LF itself is never stored.
        if (m_port.read(&byte, 1) == 0 || byte == '\n')
            break;
        line.append(byte);
        if (grew)
            grew(line);
    }
    return line;
}

void DeviceConnection::recognise()
{
    // Upper-casing makes the match independent of case; the first matching branch wins.
    const QByteArray text = deviceIdentification.toUpper();
    if (text.contains("TARVESK MOBIL TX")) {
        deviceKind = deTX8;
        controller = atxmega64A3U;
        setPictures({.tx = true, .off = false});
        m_hooks.readTransmitterIRCode();
    } else if (text.contains("TARVESK MOBIL RX")) {
        deviceKind = deRX8;
        controller = atxmega128A3U;
        // Receivers below minor version 34 get the rx picture, the others newRx.
        if (versionMinor < 34)
            setPictures({.rx = true, .off = false});
        else
            setPictures({.newRx = true, .off = false});
    } else if (text.contains("TARVESK MOBIL REPEATER")) {
        deviceKind = deRepeater8;
        controller = atxmega128A3U;
        setPictures({.repeater = true, .off = false});
    } else {
        deviceKind = deNone;
        controller = nocontroller;
        setPictures(DevicePictures::closedPort());
    }
}

void DeviceConnection::resetAfterClose()
{
    setVersionLabel(tk::tr("not connected"));
    // The version numbers and deviceIdentification stay until the next identification overwrites
    // them.
    deviceKind = deNone;
    m_hooks.clearFirmwareFiles();
    m_hooks.resetDevicePageTexts();
    setDeviceLabel(QString());
    setPictures(DevicePictures::closedPort());
    controller = nocontroller;
    m_hooks.refreshDeviceView();
    setFirmwareUpdateEnabled(false);
    setProgressVisible(false);
}

void DeviceConnection::connectToChosenPort()
{
    try {
        // Closing first makes open run identification again even when the port name has not
        // changed.
        m_port.close();
        setVersionLabel(tk::tr("connecting..."));
        m_port.clock().wait(kPortChoiceWaitMs);
        m_port.open();
    } catch (const std::exception &error) {
        qCInfo(lcDevice) << "connecting to" << m_port.portName() << "failed:" << error.what();
        // The error goes no further: openFailed is its only report.
        Q_EMIT openFailed(QString::fromStdString(error.what()));
    }
}

void DeviceConnection::reconnectAfterTimeout()
{
    // The timer repeats, so it is stopped to make each 0.0 result cause one retry; errors from
    // open reach the caller of this slot.
    reconnectionTimer.stop();
    m_port.clock().wait(kReconnectWaitMs);
    m_port.open();
}
