// Where the built-in boot-loader client's control transfers go: to the boot loader on the
// USB bus through libusb, or, while the program runs against the device simulator (its
// control socket named in TKMOBIL_SIM_CONTROL), to the simulator's boot loader over that
// socket. On the socket each transfer is one request line and one reply line:
//   out REQUEST VALUE [HEXDATA]   -> STATUS
//   in REQUEST VALUE LENGTH       -> STATUS [HEXDATA]
// REQUEST, VALUE and LENGTH decimal, STATUS a word of usb_status_words.h.
#pragma once

#include "firmware/bootloader/bootloader_target.h"
#include "firmware/bootloader/usb_control_pipe.h"

#include <memory>

class QIODevice;

// The boot loader at busPath (any one of target's when empty; the simulator has one).
// Throws BootloaderError (step Open) when the boot loader is not there or cannot be opened.
std::unique_ptr<UsbControlPipe> openBootloaderPipe(const BootloaderTarget &target,
                                                   const QString &busPath);

class SimulatorControlPipe final : public UsbControlPipe
{
public:
    static constexpr int kTransferTimeoutMs = 20000;

    // The simulator's boot loader for target at the control socket path; throws as
    // openBootloaderPipe() does.
    static std::unique_ptr<SimulatorControlPipe> open(const QString &path,
                                                      const BootloaderTarget &target);
    ~SimulatorControlPipe() override;

    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override;
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override;

private:
    explicit SimulatorControlPipe(std::unique_ptr<QIODevice> socket);
    // The reply line to one request; empty when the simulator has gone.
    QByteArray ask(const QByteArray &request);

    std::unique_ptr<QIODevice> m_socket;
};
