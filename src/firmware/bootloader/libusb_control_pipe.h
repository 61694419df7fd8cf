// The control pipe to a boot loader on the USB bus, through libusb-1.0: the device with
// the target's vendor and product id at the given bus path (1-2.3, as sysfs names it), or
// the only one with those ids when no path is given; its interface 0 claimed for the
// program. Two boot loaders of one kind and no path are refused: writing the wrong one
// would leave the right one waiting and the other one half written.
#pragma once

#include "firmware/bootloader/bootloader_target.h"
#include "firmware/bootloader/usb_control_pipe.h"

#include <memory>

struct libusb_context;
struct libusb_device_handle;

class LibusbControlPipe final : public UsbControlPipe
{
public:
    // dfu-programmer waits as long; the 64 KiB parts take seconds for an EEPROM block.
    static constexpr unsigned kTransferTimeoutMs = 20000;

    // Throws BootloaderError (step Open) when no such boot loader is connected or it cannot
    // be opened; a denied open names the udev rules that grant access.
    static std::unique_ptr<LibusbControlPipe> open(const BootloaderTarget &target,
                                                   const QString &busPath = {});
    ~LibusbControlPipe() override;

    UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) override;
    UsbStatus controlIn(quint8 request, quint16 value, int length, QByteArray &received) override;

private:
    LibusbControlPipe(libusb_context *context, libusb_device_handle *handle);

    libusb_context *m_context;
    libusb_device_handle *m_handle;
};

// The user-facing text for a boot loader the user may not open, naming the fix.
QString bootloaderAccessDeniedMessage(const QString &deviceName);
