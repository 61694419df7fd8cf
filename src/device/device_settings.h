// The three settings commands of the device pages: the infrared receiver code of a
// transmitter (read at identification, written back one second after the last change),
// the reset of a device's settings, and the clock of a receiver.
//
// Writing the infrared code: every change of the choice shows the busy indicator and
// restarts irChangeTimer (1000 ms); when it fires, "*{" code enable goes out, then a
// 500 ms wait, then the indicator hides. None of these commands is acknowledged.
#pragma once

#include "device/connection.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class DialogService;

// The five infrared radio buttons, in the order the timer tests them.
enum class IrChoice { Disabled, Code1, Code2, Code3, Code4 };

// What the clock command needs to know of the computer's clock and time zone.
struct ClockFacts {
    QDateTime localNow; // local wall-clock time, to the millisecond
    bool daylightInEffect = false;
    int daylightBiasMinutes = 0; // minutes added to the standard bias in daylight time
};
using ClockSource = std::function<ClockFacts()>;
// The system clock and time zone.
ClockFacts systemClockFacts();
// The system time zone's facts at a given moment, shown as local wall-clock time.
ClockFacts clockFactsAt(const QDateTime &time);

// The clock value sent after "*u": local wall-clock seconds since 1970 of that same clock,
// adjusted by twice the truncated daylight bias for major version 1 in daylight time.
std::uint32_t deviceClockValue(const ClockFacts &facts, int versionMajor);

class DeviceSettings : public QObject
{
    Q_OBJECT

public:
    static constexpr int kChangeDebounceMs = 1000;
    static constexpr int kAfterSendWaitMs = 500;

    DeviceSettings(DeviceConnection &connection, DialogService &dialogs, QObject *parent = nullptr);

    IrChoice irChoice() const { return m_irChoice; }
    // A click on a radio button: a choice other than the current one is a change.
    void selectIrChoice(IrChoice choice);
    // Code and enable byte of a choice.
    static std::pair<std::uint8_t, std::uint8_t> irBytes(IrChoice choice);

    void setClockSource(ClockSource source) { m_clock = std::move(source); }

    QTimer irChangeTimer;

    // True when the transmitter told its code; false without a usable reply, or when its
    // firmware is too old to be asked.
    bool readTransmitterIrCode();
    void changeIrCode();
    void onIrChangeTimeout();
    void resetDeviceSettings();
    void setDeviceClock() { sendDateTime(); }
    // Whether "Set Date+Time" is enabled for the connected device (device_capabilities.h).
    bool enableSetClock() const;
    void sendDateTime();

Q_SIGNALS:
    void irChoiceChanged(IrChoice choice);

private:
    DeviceConnection &m_connection;
    DialogService &m_dialogs;
    IrChoice m_irChoice = IrChoice::Disabled;
    ClockSource m_clock = systemClockFacts;
};
