// Device descriptions for umockdev: a receiver with its CDC ACM interface and tty, a device
// in its boot loader, and a device of another vendor. Each is the text
// umockdev_testbed_add_from_string() takes; the usb_device comes first, so its "add"
// event precedes its tty's, as the kernel orders them.
#pragma once

#include <QByteArray>

namespace usbfixtures
{

inline constexpr char kReceiverSyspath[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
inline constexpr char kReceiverTtySyspath[] =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/tty/ttyACM0";

inline QByteArray applicationDevice(const char *pid, const char *serial)
{
    return QByteArray(R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-2
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: PRODUCT=1f26/%PID%/100
E: ID_VENDOR_ID=1f26
E: ID_MODEL_ID=%PID%
E: ID_SERIAL_SHORT=%SERIAL%
E: ID_USB_INTERFACES=:020201:0a0000:
A: idVendor=1f26
A: idProduct=%PID%
A: serial=%SERIAL%

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0
E: SUBSYSTEM=usb
E: DEVTYPE=usb_interface
A: bInterfaceClass=02

P: /devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/tty/ttyACM0
N: ttyACM0
E: SUBSYSTEM=tty
E: DEVNAME=/dev/ttyACM0
E: ID_VENDOR_ID=1f26
E: ID_MODEL_ID=%PID%
E: ID_BUS=usb
)")
        .replace("%PID%", pid)
        .replace("%SERIAL%", serial);
}

inline constexpr char kBootloaderSyspath[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3";

inline QByteArray bootloader(const char *pid)
{
    return QByteArray(R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-3
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: PRODUCT=3eb/%PID%/0
E: ID_VENDOR_ID=03eb
E: ID_MODEL_ID=%PID%
E: ID_USB_INTERFACES=:fe0102:
A: idVendor=03eb
A: idProduct=%PID%
)")
        .replace("%PID%", pid);
}

inline constexpr char kMouseSyspath[] = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4";

inline const char kMouse[] = R"(P: /devices/pci0000:00/0000:00:14.0/usb1/1-4
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device
E: PRODUCT=46d/c52b/1211
E: ID_VENDOR_ID=046d
E: ID_MODEL_ID=c52b
E: ID_USB_INTERFACES=:030101:030102:
A: idVendor=046d
A: idProduct=c52b
)";

} // namespace usbfixtures
