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
    m_bootloaderDelay.setSingleShot(true);
    m_bootloaderDelay.setInterval(kDefaultBootloaderDelayMs);
    connect(&m_bootloaderDelay, &QTimer::timeout, this, &UsbDevicePlayer::enterBootloader);
    // Emitted on the simulator's thread: handled here, on ours.
    connect(&m_simulator, &DeviceSimulator::firmwareUpdateRequested, this,
            &UsbDevicePlayer::leaveApplication, Qt::QueuedConnection);
}

UsbDevicePlayer::~UsbDevicePlayer() = default;

UsbDevicePlayer *UsbDevicePlayer::play(DeviceSimulator &simulator, const QString &busPath,
                                       int bootloaderDelayMs, QObject *parent, bool inBootloader)
{
    BusClient *bus = busPath.isEmpty() ? nullptr : new BusClient(busPath, parent);
    auto *player = new UsbDevicePlayer(simulator, bus, parent);
    player->setBootloaderDelayMs(bootloaderDelayMs);
    const QString controlPath = qEnvironmentVariable(ControlServer::kEnvironmentVariable);
    if (!controlPath.isEmpty())
        (new ControlServer(*player, player))->listen(controlPath);
    if (inBootloader)
        player->startInBootloader();
    else
        player->announce();
    return player;
}

std::uint16_t UsbDevicePlayer::applicationPid(TDeviceEnum kind)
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

std::uint16_t UsbDevicePlayer::bootloaderPid(TDeviceEnum kind)
{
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

bool UsbDevicePlayer::erase()
{
    if (!m_inBootloader || !m_plugged)
        return false;
    m_applicationValid = false;
    return true;
}

bool UsbDevicePlayer::flashed(int major, int minor)
{
    if (!m_inBootloader || !m_plugged)
        return false;
    m_applicationValid = true;
    // The version line's first character is not read; the next three are hex digits.
    m_flashedVersion = QStringLiteral("0%1%2")
                           .arg(major, 1, 16)
                           .arg(minor, 2, 16, QLatin1Char('0'))
                           .toUpper()
                           .toLatin1();
    return true;
}

bool UsbDevicePlayer::launch()
{
    if (!m_inBootloader || !m_plugged)
        return false;
    // After the reply has gone out, as a device resets once the command is acknowledged.
    if (m_applicationValid) {
        m_inBootloader = false;
        QTimer::singleShot(0, this, &UsbDevicePlayer::startApplication);
    } else {
        QTimer::singleShot(0, this, [this] {
            if (m_bus)
                m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString());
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
    if (m_bootloader->erases() != m_erasesSeen) {
        m_erasesSeen = m_bootloader->erases();
        m_applicationValid = false;
    }
    if (!m_bootloader->applicationStarted())
        return;
    const QByteArray &flash = m_bootloader->flash();
    m_applicationValid = flash.count('\xFF') != flash.size();
    const qsizetype marker = flash.indexOf(kVersionMarker);
    if (marker >= 0)
        m_flashedVersion = flash.mid(marker + qsizetype(sizeof kVersionMarker) - 1, 4);
    launch();
}

void UsbDevicePlayer::startInBootloader()
{
    m_applicationValid = false;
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
    if (m_inBootloader) {
        if (m_bus)
            m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString());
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
    if (m_inBootloader || !m_applicationValid) {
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
    m_bootloaderDelay.start();
}

void UsbDevicePlayer::enterBootloader()
{
    m_inBootloader = true;
    m_bootloader->restart();
    if (m_bus)
        m_bus->add(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString());
    Q_EMIT bootloaderEntered();
}

void UsbDevicePlayer::startApplication()
{
    if (m_bus)
        m_bus->remove(kBootloaderVid, bootloaderPid(m_simulator.kind()), QString());
    const QByteArray version =
        m_flashedVersion.isEmpty() ? m_simulator.versionLine() : m_flashedVersion;
    m_flashedVersion.clear();
    m_simulator.restartApplication(version);
    announce();
    Q_EMIT applicationLaunched(m_announcedPort);
}

} // namespace tksim
