// The simulated boot loader as a USB device at the usbdevfs level, through umockdev's ioctl
// emulation: a testbed device at a USB bus path (1-1 unless given) with its node
// /dev/bus/usb/001/NNN and the boot loader's descriptors, whose URBs the simulated boot
// loader answers. Programs that use libusb (dfu-programmer,
// the built-in client) reach it when they run with umockdev's preload library and the
// testbed's UMOCKDEV_DIR. The handler runs on the thread-default GLib main context of the
// attach; the caller iterates that context while a client runs.
#pragma once

#include "simulated_bootloader.h"

#include <QString>

typedef struct _UMockdevTestbed UMockdevTestbed;
typedef struct _UMockdevIoctlBase UMockdevIoctlBase;

class UsbdevfsBootloader
{
public:
    static constexpr const char *kDefaultBusPath = "1-1";

    // Adds the device to the testbed at busPath on bus 1 with the address devnum, and
    // attaches the handler; device outlives this object.
    UsbdevfsBootloader(UMockdevTestbed *testbed, SimulatedBootloader &device,
                       const QString &busPath = QLatin1String(kDefaultBusPath), int devnum = 2);
    ~UsbdevfsBootloader();
    UsbdevfsBootloader(const UsbdevfsBootloader &) = delete;
    UsbdevfsBootloader &operator=(const UsbdevfsBootloader &) = delete;

    // Empty when the device is attached, else why not.
    const QString &problem() const { return m_problem; }
    // Its device node, /dev/bus/usb/001/002.
    const QByteArray &deviceNode() const { return m_node; }

private:
    UMockdevTestbed *m_testbed;
    UMockdevIoctlBase *m_handler = nullptr;
    QByteArray m_node;
    QString m_problem;
};
