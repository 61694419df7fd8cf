// The USB side of a simulated device: announces its application device on the simulated
// bus, and plays a firmware update around the simulator's "*U":
//   1. "*U": the application device (1F26:8003 receiver, 8004 transmitter, 800B repeater)
//      is announced removed;
//   2. after bootloaderDelayMs (default 1000 ms) the boot loader arrives, port "-":
//      03EB:2FE6 for a receiver, 03EB:2FE5 for a transmitter or repeater;
//   3. the flasher talks to it over the control socket (control_server.h): "flashed"
//      sets the version the application will report, "launch" starts it;
//   4. on "launch" the boot loader is announced removed, the simulator comes back as the
//      application on a new pseudo-terminal, and that device is announced.
// Without a bus the same happens, unannounced; without a control socket the boot loader
// waits for ever, as a device does that no flasher talks to.
#pragma once

#include "control_server.h"
#include "device/device_types.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <cstdint>

namespace tksim
{

class BusClient;
class DeviceSimulator;

class UsbDevicePlayer : public QObject, public BootloaderControl
{
    Q_OBJECT

public:
    static constexpr int kDefaultBootloaderDelayMs = 1000;

    // bus may be nullptr. The simulator must outlive the player.
    UsbDevicePlayer(DeviceSimulator &simulator, BusClient *bus, QObject *parent = nullptr);

    void setBootloaderDelayMs(int ms) { m_bootloaderDelay.setInterval(ms); }
    // Announces the running application device.
    void announce();
    bool inBootloader() const { return m_inBootloader; }

    // For the program tkmobil-sim: a player for the running simulator, with a bus client
    // when busPath is set and a control socket when TKMOBIL_SIM_CONTROL is; announces the
    // device at once (or as soon as the program listens).
    static UsbDevicePlayer *play(DeviceSimulator &simulator, const QString &busPath,
                                 int bootloaderDelayMs, QObject *parent);

    static std::uint16_t applicationPid(TDeviceEnum kind);
    static std::uint16_t bootloaderPid(TDeviceEnum kind);

    QString target() const override;
    bool flashed(int major, int minor) override;
    bool launch() override;

Q_SIGNALS:
    void bootloaderEntered();
    // The application runs again on newPort.
    void applicationLaunched(const QString &newPort);

private:
    void leaveApplication();
    void enterBootloader();
    void startApplication();

    DeviceSimulator &m_simulator;
    BusClient *m_bus;
    QTimer m_bootloaderDelay;
    QString m_announcedPort;
    QByteArray m_flashedVersion;
    bool m_inBootloader = false;
};

} // namespace tksim
