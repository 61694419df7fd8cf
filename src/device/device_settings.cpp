#include "device/device_settings.h"

#include "app/dialog_service.h"
#include "app/translate.h"
#include "device/com_port.h"
#include "device/device_capabilities.h"
#include "device/device_log.h"

#include <QTimeZone>

namespace
{

constexpr int kReplyWaitMs = 50;

IrChoice choiceForCode(std::uint8_t code)
{
    switch (code) {
    case 0x0C:
        return IrChoice::Code1;
    case 0x0D:
        return IrChoice::Code2;
    case 0x0E:
        return IrChoice::Code3;
    case 0x0F:
        return IrChoice::Code4;
    default:
        return IrChoice::Disabled;
    }
}

} // namespace

ClockFacts systemClockFacts()
{
    return clockFactsAt(QDateTime::currentDateTime());
}

ClockFacts clockFactsAt(const QDateTime &time)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    ClockFacts facts;
    facts.localNow = time.toLocalTime();
    facts.daylightInEffect = zone.isDaylightTime(time);
    // The bias counts the other way round: an hour of daylight time is a bias of -60.
    facts.daylightBiasMinutes = -zone.daylightTimeOffset(time) / 60;
    return facts;
}

std::uint32_t deviceClockValue(const ClockFacts &facts, int versionMajor)
{
    // Wall-clock arithmetic on the date and time as shown, without any zone conversion:
    // shifting the QDateTime itself would move the instant, which differs from the wall
    // clock by an hour when the shift crosses a change of daylight time.
    const QDateTime &local = facts.localNow;
    const qint64 days = local.date().toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    qint64 ms = days * 86'400'000 + local.time().msecsSinceStartOfDay();
    if (versionMajor == 1 && facts.daylightInEffect)
        ms += qint64(facts.daylightBiasMinutes / 60) * 2 * 3'600'000;
    qint64 seconds = ms / 1000;
    const qint64 rest = ms % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 != 0))
        ++seconds; // the nearest second, an exact half to the even one
    return std::uint32_t(seconds);
}

DeviceSettings::DeviceSettings(DeviceConnection &connection, DialogService &dialogs,
                               QObject *parent)
    : QObject(parent), m_connection(connection), m_dialogs(dialogs)
{
    irChangeTimer.setInterval(kChangeDebounceMs);
    connect(&irChangeTimer, &QTimer::timeout, this, &DeviceSettings::onIrChangeTimeout);
}

void DeviceSettings::selectIrChoice(IrChoice choice)
{
    if (choice == m_irChoice)
        return;
    m_irChoice = choice;
    Q_EMIT irChoiceChanged(choice);
    changeIrCode();
}

std::pair<std::uint8_t, std::uint8_t> DeviceSettings::irBytes(IrChoice choice)
{
    switch (choice) {
    case IrChoice::Disabled:
        return {0x0C, 0x00};
    case IrChoice::Code1:
        return {0x0C, 0x01};
    case IrChoice::Code2:
        return {0x0D, 0x01};
    case IrChoice::Code3:
        return {0x0E, 0x01};
    case IrChoice::Code4:
        return {0x0F, 0x01};
    }
    return {0x0C, 0x00};
}

bool DeviceSettings::readTransmitterIrCode()
{
    if (m_connection.versionMajor <= 0 || m_connection.versionMinor <= 33)
        return false;
    ComPort &port = m_connection.port();
    writeStringToPort(port, "*|");
    port.clock().wait(kReplyWaitMs);
    char reply[4] = {};
    if (port.read(reply, 4) != 4 || reply[0] != '*' || reply[1] != '|')
        return false;
    selectIrChoice(choiceForCode(std::uint8_t(reply[2])));
    // A code that is switched off always shows as "Disabled"; passing through the code
    // first makes the choice go back to the device even when "Disabled" was shown.
    if (reply[3] == 0)
        selectIrChoice(IrChoice::Disabled);
    return true;
}

void DeviceSettings::changeIrCode()
{
    m_connection.setProgressVisible(true);
    irChangeTimer.start();
}

void DeviceSettings::onIrChangeTimeout()
{
    irChangeTimer.stop();
    const auto [code, enable] = irBytes(m_irChoice);
    const char frame[4] = {'*', '{', char(code), char(enable)};
    writeStringToPort(m_connection.port(), QByteArray(frame, 4));
    m_connection.port().clock().wait(kAfterSendWaitMs);
    m_connection.setProgressVisible(false);
}

void DeviceSettings::resetDeviceSettings()
{
    const QString question =
        tk::tr("Reset all Settings?\n\r(The pairing of transmitter(s) with Receiver(s) remains "
               "unaffected.)");
    if (m_dialogs.showMessage(MessageKind::Information, question, mbYes | mbNo) != mbYes)
        return;
    writeStringToPort(m_connection.port(), "*}");
    if (m_connection.deviceKind == deTX8)
        readTransmitterIrCode();
}

bool DeviceSettings::enableSetClock() const
{
    return deviceCapabilities(m_connection).clockSet;
}

void DeviceSettings::sendDateTime()
{
    const std::uint32_t value = deviceClockValue(m_clock(), m_connection.versionMajor);
    qCDebug(lcDevice) << "clock value" << value;
    ComPort &port = m_connection.port();
    writeStringToPort(port, "*u");
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                           char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
    writeStringToPort(port, QByteArray(bytes, 4));
}
