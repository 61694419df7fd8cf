/*
 * Plays one simulated device on the USB bus as it moves between its application and its boot
 * loader. UsbDevicePlayer owns a SimulatedBootloader whose flash and EEPROM stand for the chip,
 * and two flags, m_inBootloader and m_plugged, gate every BootloaderControl call. A firmware
 * update request removes the application device, and after the boot-loader delay enterBootloader
 * announces the boot-loader IDs. launch, or a transfer after which the boot loader reports the
 * application started, leads to startApplication. That reads the version back from flash and
 * announces the application again.
 */
#include "control_usb_device.h"

#include "bus_client.h"
#include "device_simulator.h"
#include "simulated_bootloader.h"

namespace tksim
{

namespace
{

constexpr std::uint16_t kApplicationVid = 0x1F26;
constexpr std::uint16_t kBootloaderVid = 0x03EB;

} // namespace

UsbDevicePlayer::UsbDevicePlayer(DeviceSimulator &simulator, BusClient *bus, QObject *parent)
    : QObject(parent), m_simulator(simulator), m_bus(bus),
      m_bootloader(std::make_unique<SimulatedBootloader>(
          *bootloaderTargetForProductId(bootloaderPid(simulator.kind()))))
{
    // The device's settings, which no plain update may touch.
    QByteArray &eeprom = m_bootloader->eeprom();
    // A recognisable pattern (3, 10, 17, ...) makes any change to the settings visible. The marker
    // then overwrites the start; the "- 1" leaves out the array's terminating null.
    for (qsizetype i = 0; i < eeprom.size(); ++i)
        eeprom[i] = char(i * 7 + 3);
    eeprom.replace(0, qsizetype(sizeof kSettingsMarker) - 1, kSettingsMarker);
    // The application it runs: a jump at the reset vector.
    m_bootloader->flash().replace(0, 2, "\x0C\x94");
    m_bootloaderDelay.setSingleShot(true);
    m_bootloaderDelay.setInterval(kDefaultBootloaderDelayMs);
    connect(&m_bootloaderDelay, &QTimer::timeout, this, &UsbDevicePlayer::enterBootloader);
    // Emitted on the simulator's thread: handled here, on ours.
    connect(&m_simulator, &DeviceSimulator::firmwareUpdateRequested, this,
            &UsbDevicePlayer::leaveApplication, Qt::QueuedConnection);
}

UsbDevicePlayer::~UsbDevicePlayer() = default;

UsbDevicePlayer *UsbDevicePlayer::play(DeviceSimulator &simulator, const QString &busPath,
                                       int bootloaderDelayMs, QObject *parent, bool inBootloader,
                                       double timeScale)
{
    // With an empty busPath, m_bus stays null and every bus announcement below is skipped.
    BusClient *bus = busPath.isEmpty() ? nullptr : new BusClient(busPath, parent);
    auto *player = new UsbDevicePlayer(simulator, bus, parent);
    player->setBootloaderDelayMs(bootloaderDelayMs);
    player->bootloader().setTimeScale(timeScale);
    const QString controlPath = qEnvironmentVariable(ControlServer::kEnvironmentVariable);
    if (!controlPath.isEmpty())
        (new ControlServer(*player, player))->listen(controlPath);
    if (inBootloader)
        player->startInBootloader();
    else
        player->announce();
    return player;
}

std::uint16_t UsbDevicePlayer::applicationPid(DeviceKind kind)
{
    switch (kind) {
    case deTX8:
        return 0x8004;
    case deRepeater8:
        return 0x800B;
    default:
        return 0x8003;
    }
}

std::uint16_t UsbDevicePlayer::bootloaderPid(DeviceKind kind)
{
    // Only deRX8 uses 0x2FE6; every other kind uses 0x2FE5.
    return kind == deRX8 ? 0x2FE6 : 0x2FE5;
}

void UsbDevicePlayer::announce()
{
    m_announcedPort = m_simulator.portPath();
    if (m_bus)
        m_bus->add(kApplicationVid, applicationPid(m_simulator.kind()), m_announcedPort);
}

QString UsbDevicePlayer::target() const
{
    if (!m_inBootloader || !m_plugged)
        return QStringLiteral("none");
    return bootloaderPid(m_simulator.kind()) == 0x2FE6 ? QStringLiteral("atxmega128A3U")
                                                       : QStringLiteral("atxmega64A3U");
}

bool UsbDevicePlayer::applicationValid() const
{
    return m_bootloader->applicationStartsAtReset();
}

bool UsbDevicePlayer::erase()
{
    if (!m_inBootloader || !m_plugged)
        return false;
    // The reference boot loader's chip erase: application section and EEPROM.
    m_bootloader->flash().fill('\xFF');
    m_bootloader->eeprom().fill('\xFF');
    return true;
}

bool UsbDevicePlayer::flashed(int major, int minor)
{
    if (!m_inBootloader || !m_plugged)
        return false;
    // The version line's first character is not read; the next three are hex digits.
    writeApplication(QStringLiteral("0%1%2")
                         .arg(major, 1, 16)
                         .arg(minor, 2, 16, QLatin1Char('0'))
                         .toUpper()
                         .toLatin1());
    return true;
}

void UsbDevicePlayer::writeApplication(const QByteArray &versionLine)
{
    // A jump at the reset vector, then the marker the simulator reads its version from.
    const QByteArray application = QByteArray("\x0C\x94", 2) + kVersionMarker + versionLine;
    // Overwrites only the first application.size() bytes and leaves the rest of flash as it was.
    m_bootloader->flash().replace(0, application.size(), application);
}

bool UsbDevicePlayer::launch()
{
    if (!m_inBootloader || !m_plugged)
        return false;
    // After the reply has gone out, as a device resets once the command is acknowledged.
    if (applicationValid()) {
        m_inBootloader = false;
        QTimer::singleShot(0, this, &UsbDevicePlayer::startApplication);
    } else {
        QTimer::singleShot(0, this, [this] {
            if (m_bus)
                m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString(),
                              m_busPath);
            enterBootloader();
        });
    }
    return true;
}

UsbStatus UsbDevicePlayer::controlOut(quint8 request, quint16 value, QByteArrayView data)
{
    if (!m_inBootloader || !m_plugged)
        return UsbStatus::NoDevice;
    const UsbStatus status = m_bootloader->controlOut(request, value, data);
    afterTransfer();
    return status;
}

UsbStatus UsbDevicePlayer::controlIn(quint8 request, quint16 value, int length,
                                     QByteArray &received)
{
    if (!m_inBootloader || !m_plugged)
        return UsbStatus::NoDevice;
    const UsbStatus status = m_bootloader->controlIn(request, value, length, received);
    afterTransfer();
    return status;
}

void UsbDevicePlayer::afterTransfer()
{
    // A transfer that starts the application acts like launch. Because launch defers its work, the
    // transfer's status still goes back first.
    if (m_bootloader->applicationStarted())
        launch();
}

void UsbDevicePlayer::startInBootloader()
{
    // Power was cut during an update, after its first flash page was cleared.
    m_bootloader->flash().replace(0, 2, "\xFF\xFF");
    // Only an application that was announced earlier is removed.
    if (m_bus && !m_announcedPort.isEmpty())
        m_bus->remove(kApplicationVid, applicationPid(m_simulator.kind()), m_announcedPort);
    m_simulator.stop();
    enterBootloader();
}

void UsbDevicePlayer::unplug()
{
    if (!m_plugged)
        return;
    m_plugged = false;
    m_bootloaderDelay.stop();
    // A device in its boot loader only leaves the bus; the simulator is not stopped from here.
    if (m_inBootloader) {
        if (m_bus)
            m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString(), m_busPath);
        return;
    }
    if (m_bus)
        m_bus->remove(kApplicationVid, applicationPid(m_simulator.kind()), m_announcedPort);
    m_simulator.stop();
}

void UsbDevicePlayer::plugIn()
{
    if (m_plugged)
        return;
    m_plugged = true;
    // A device that was on its way into the boot loader, or has no application, stays there.
    if (m_inBootloader || !applicationValid()) {
        enterBootloader();
        return;
    }
    m_simulator.restartApplication(m_simulator.versionLine());
    announce();
}

void UsbDevicePlayer::leaveApplication()
{
    if (m_bus)
        m_bus->remove(kApplicationVid, applicationPid(m_simulator.kind()), m_announcedPort);
    // The application disappears at once, and the boot loader appears only after
    // m_bootloaderDelay. unplug stops this delay.
    m_bootloaderDelay.start();
}

void UsbDevicePlayer::enterBootloader()
{
    m_inBootloader = true;
    // The boot loader is powered up afresh on each entry, after launch and plugIn as well.
    m_bootloader->powerUp();
    if (m_bus)
        m_bus->add(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString(), m_busPath);
    Q_EMIT bootloaderEntered();
}

void UsbDevicePlayer::startApplication()
{
    if (m_bus)
        m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString(), m_busPath);
    const QByteArray &flash = m_bootloader->flash();
    // The four bytes after the version marker become the version line. If no marker is found, the
    // simulator keeps the version it already had.
    const qsizetype marker = flash.indexOf(kVersionMarker);
    const QByteArray version = marker >= 0
                                   ? flash.mid(marker + qsizetype(sizeof kVersionMarker) - 1, 4)
                                   : m_simulator.versionLine();
    m_simulator.restartApplication(version);
    announce();
    // The signal carries the port the application has just been announced on.
    Q_EMIT applicationLaunched(m_announcedPort);
}

} // namespace tksim
