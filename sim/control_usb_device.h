// The USB side of a simulated device: announces its application device on the simulated
// bus, and plays a firmware update around the simulator's "*U":
//   1. "*U": the application device (1F26:8003 receiver, 8004 transmitter, 800B repeater)
//      is announced removed;
//   2. after bootloaderDelayMs (default 1000 ms) the boot loader arrives, port "-":
//      03EB:2FE6 for a receiver, 03EB:2FE5 for a transmitter or repeater;
//   3. the flasher talks to it over the control socket (control_server.h): "erase" blanks
//      the flash and the EEPROM, "flashed" writes an application that reports that
//      version, "launch" starts it. The program's built-in client sends its control
//      transfers there instead, to a simulated boot loader (SimulatedBootloader) that keeps
//      the application and EEPROM across runs and behaves as the reference boot loader does.
//      Its flash holds the application the device runs (a reset vector); its EEPROM the
//      device's settings (kSettingsMarker). An application reports the version line written into it
//      after kVersionMarker (four characters as the device sends them, "0135" for V1.53),
//      or its old one when the image holds none;
//   4. on the start command the boot loader resets: the boot loader is announced removed,
//      and when the first flash word is not 0xFFFF the simulator comes back as the
//      application on a new pseudo-terminal, and that device is announced; otherwise it
//      comes back in its boot loader (announced removed and arrived).
// Without a bus the same happens, unannounced; without a control socket the boot loader
// waits for ever, as a device does that no flasher talks to. unplug() and plugIn() play the
// cable: unplugged, the device is on no bus and answers no flasher; plugged in again it
// comes back in its boot loader when its first flash word is 0xFFFF, else as the application.
// The boot loader is announced with the USB bus path busPath() ("1-1" unless set).
#pragma once

#include "control_server.h"
#include "device/device_types.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class SimulatedBootloader;

namespace tksim
{

class BusClient;
class DeviceSimulator;

class UsbDevicePlayer : public QObject, public BootloaderControl
{
    Q_OBJECT

public:
    static constexpr int kDefaultBootloaderDelayMs = 1000;
    static constexpr char kVersionMarker[] = "TKSIM-VERSION=";
    static constexpr char kSettingsMarker[] = "TKSIM-SETTINGS";

    // bus may be nullptr. The simulator must outlive the player.
    UsbDevicePlayer(DeviceSimulator &simulator, BusClient *bus, QObject *parent = nullptr);
    ~UsbDevicePlayer() override;

    void setBootloaderDelayMs(int ms) { m_bootloaderDelay.setInterval(ms); }
    void setBusPath(const QString &busPath) { m_busPath = busPath; }
    const QString &busPath() const { return m_busPath; }
    // Announces the running application device.
    void announce();
    bool inBootloader() const { return m_inBootloader; }
    bool applicationValid() const;
    // The boot loader the built-in client talks to, with its memory and faults.
    SimulatedBootloader &bootloader() { return *m_bootloader; }
    // A device that is found in its boot loader, with no valid application (after a power
    // cut during a write): announces the boot loader instead of the application.
    void startInBootloader();
    void unplug();
    void plugIn();

    // For the program tkmobil-sim: a player for the running simulator, with a bus client
    // when busPath is set and a control socket when TKMOBIL_SIM_CONTROL is; announces the
    // device at once (or as soon as the program listens), in its boot loader when asked.
    // timeScale: how much of the boot loader's own time each request spends (0: none).
    static UsbDevicePlayer *play(DeviceSimulator &simulator, const QString &busPath,
                                 int bootloaderDelayMs, QObject *parent, bool inBootloader = false,
                                 double timeScale = 0);

    static std::uint16_t applicationPid(DeviceKind kind);
    static std::uint16_t bootloaderPid(DeviceKind kind);

    QString target() const override;
    bool erase() override;
    bool flashed(int major, int minor) override;
    bool launch() override;
    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override;
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override;

Q_SIGNALS:
    void bootloaderEntered();
    // The application runs again on newPort.
    void applicationLaunched(const QString &newPort);

private:
    void leaveApplication();
    void enterBootloader();
    void startApplication();
    // Writes an application that reports versionLine into the boot loader's flash.
    void writeApplication(const QByteArray &versionLine);
    // What a control transfer did: the start command resets the boot loader.
    void afterTransfer();

    DeviceSimulator &m_simulator;
    BusClient *m_bus;
    std::unique_ptr<SimulatedBootloader> m_bootloader;
    QTimer m_bootloaderDelay;
    QString m_busPath = QStringLiteral("1-1");
    QString m_announcedPort;
    bool m_inBootloader = false;
    bool m_plugged = true;
};

} // namespace tksim
