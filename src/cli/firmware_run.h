// firmware update and firmware recover: the window's flashing sequence, driven from the
// command line. USB discovery is the window's own (udev, or the simulated bus), so the
// sequence sees the boot loader arrive and the device come back as it does there. Progress
// goes to standard error; the outcome ends the command: done (0), refused before anything
// was written (4), a device left in its boot loader or not back (1), back with another
// version than its image's (5). SIGINT, SIGTERM and SIGHUP stop the update at a safe point
// (the transfer under way finished, the first flash page blank) and end it with 128 + the
// signal's number, naming the command that finishes the update.
#pragma once

#include "app/config_store.h"
#include "cli/cli_failure.h"
#include "device/usb_discovery.h"
#include "device/usb_port_list.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/flashing_sequence.h"

#include <functional>
#include <optional>

class CliContext;
class DeviceSession;
class UsbHotplug;

class FirmwareRun : public FlashingHooks, public UsbDiscoveryHooks
{
public:
    // How long a device has to enter its boot loader after "*U" (the window waits until
    // the user aborts), and to be identified again after its start.
    static constexpr int kBootloaderWithinMs = 60000;
    static constexpr int kBackWithinMs = 30000;

    // session is the device to update, or one not yet open when a boot loader is written.
    FirmwareRun(CliContext &cx, DeviceSession &session, UsbHotplug &usb);
    ~FirmwareRun() override;

    FirmwareCatalogue &catalogue() { return m_catalogue; }
    FlashingSequence &sequence() { return m_sequence; }

    // The armed update with image (a path); returns when done, else throws CliFailure.
    void update(const QString &image);
    // Writes image into the boot loader of controller (at busPath, when given) as a device
    // of that kind.
    void recover(DeviceKind kind, const QString &image, Microcontroller controller,
                 const DeviceVersion &lastKnown, const QString &busPath);

    Microcontroller controller() const override;
    DeviceVersion device() const override;
    void sendUpdateCommand() override;
    void bootloaderArrived(Microcontroller controller, const QString &busPath) override;
    void bootloaderLeft() override;
    bool updateAwaitsBootloader() const override;

private:
    void run(const std::function<void()> &part);
    void waitUntilBack();
    void report() const;
    void reportStop(int signal) const;
    // The command line that finishes the update of the device left in its boot loader.
    QString finishCommand() const;
    // The --json document of the run; outcome names how it ended.
    Json document(const char *outcome) const;

    CliContext &m_cx;
    DeviceSession &m_session;
    ConfigStore m_config;
    FirmwareCatalogue m_catalogue;
    FlashingSequence m_sequence;
    PortList m_ports;
    UsbDiscovery m_discovery;
    DeviceVersion m_before;
    QString m_image;
    std::optional<DeviceVersion> m_back;
    int m_signal = 0;
};
