#include "cli/device_session.h"

#include "app/app_settings.h"
#include "app/config_store.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"

namespace
{

// A device that reports version 0.0 is still starting; the window retries every second.
constexpr int kNotReadyRetries = 5;

} // namespace

int CountingComPort::readPort(char *data, int len)
{
    const int got = QtComPort::readPort(data, len);
    m_received += got;
    return got;
}

DeviceSession::DeviceSession(const QString &portName, DialogService &dialogs, Output &output)
    : m_output(output)
{
    m_port.setPortName(portName);
    if (m_output.verbose()) {
        m_trace.setNames(traceNamesInFull(ConfigStore()) ? TraceNames::InFull
                                                         : TraceNames::LengthOnly);
        m_trace.setLineSink([this](const QString &line) { m_output.trace(line); });
        m_port.addFrameListener(&m_trace);
    }
    m_connection = std::make_unique<DeviceConnection>(m_port, *this);
    m_settings = std::make_unique<DeviceSettings>(*m_connection, dialogs);
}

DeviceSession::~DeviceSession()
{
    m_settings->irChangeTimer.stop();
    m_port.close();
    m_port.removeFrameListener(&m_trace);
}

void DeviceSession::open()
{
    try {
        m_port.open();
        for (int i = 0; i < kNotReadyRetries && m_connection->reconnectionTimer.isActive(); ++i)
            m_connection->reconnectAfterTimeout();
    } catch (const TkError &error) {
        // A port in use says who holds it.
        throw CliFailure(ExitCode::DeviceError, error.message());
    }
    m_connection->reconnectionTimer.stop();
    if (m_port.bytesReceived() == 0)
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The device on %1 does not answer.").arg(portName()));
    if (m_connection->versionMajor == 0 && m_connection->versionMinor == 0 &&
        m_connection->deviceKind != deNone)
        throw CliFailure(ExitCode::BadAnswer,
                         tk::tr("The device on %1 is not ready: it reports firmware version 0.0.")
                             .arg(portName()));
    if (m_connection->deviceKind == deNone || !m_port.connected())
        throw CliFailure(ExitCode::BadAnswer,
                         tk::tr("The device on %1 answers, but not as a Tarvesk Mobil transmitter, "
                                "receiver or repeater.")
                             .arg(portName()));
    m_output.trace(QStringLiteral("identified %1, firmware %2: %3")
                       .arg(kindKey(device()), firmwareVersion(),
                            QString::fromLatin1(m_connection->deviceIdentification)));
}

void DeviceSession::requireKind(DeviceKind kind) const
{
    if (m_connection->deviceKind != kind)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The device on %1 is a %2, not a %3.")
                             .arg(m_port.portName(), kindName(device()), kindName(kind)));
}

QString DeviceSession::firmwareVersion() const
{
    return versionText({device(), m_connection->versionMajor, m_connection->versionMinor});
}

QString versionText(const DeviceVersion &version)
{
    return QStringLiteral("%1.%2").arg(version.versionMajor).arg(version.versionMinor);
}

void DeviceSession::readTransmitterIRCode()
{
    m_irCodeRead = m_settings->readTransmitterIrCode();
    // The window writes a corrected choice back a second later; a command line that only
    // asked must not change the device.
    m_settings->irChangeTimer.stop();
    m_connection->setProgressVisible(false);
}

bool DeviceSession::queryFirmwareCatalogue(DeviceKind device)
{
    if (m_identified)
        m_identified({device, m_connection->versionMajor, m_connection->versionMinor});
    return false;
}

QString kindKey(DeviceKind kind)
{
    switch (kind) {
    case deTX8:
        return QStringLiteral("transmitter");
    case deRX8:
        return QStringLiteral("receiver");
    case deRepeater8:
        return QStringLiteral("repeater");
    case deBootloader:
        return QStringLiteral("bootloader");
    case deNone:
        break;
    }
    return QStringLiteral("unknown");
}

QString kindName(DeviceKind kind)
{
    switch (kind) {
    case deTX8:
        return tk::tr("transmitter");
    case deRX8:
        return tk::tr("receiver");
    case deRepeater8:
        return tk::tr("repeater");
    case deBootloader:
        return tk::tr("boot loader");
    case deNone:
        break;
    }
    return tk::tr("unknown device");
}

QString irChoiceName(IrChoice choice)
{
    switch (choice) {
    case IrChoice::Disabled:
        return tk::tr("Disabled");
    case IrChoice::Code1:
        return tk::tr("Code 1 (default)");
    case IrChoice::Code2:
        return tk::tr("Code 2");
    case IrChoice::Code3:
        return tk::tr("Code 3");
    case IrChoice::Code4:
        return tk::tr("Code 4");
    }
    return {};
}

QString irChoiceKey(IrChoice choice)
{
    if (choice == IrChoice::Disabled)
        return QStringLiteral("disabled");
    return QString::number(int(choice));
}

// Stops unless the read gave the whole list.
void requireWholeList(ListReadResult result, const DeviceSession &session)
{
    switch (result) {
    case ListReadResult::Read:
        return;
    case ListReadResult::Interrupted:
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The receiver on %1 was disconnected while its list was read.")
                             .arg(session.portName()));
    default:
        throw CliFailure(
            ExitCode::BadAnswer,
            tk::tr("The receiver on %1 did not send its whole list.").arg(session.portName()));
    }
}
