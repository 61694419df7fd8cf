// The simulated boot loader as a USB device at the usbdevfs level, through umockdev's ioctl
// emulation: a testbed device node /dev/bus/usb/001/002 with the boot loader's descriptors,
// whose URBs the simulated boot loader answers. Programs that use libusb (dfu-programmer,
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
    static constexpr const char *kDeviceNode = "/dev/bus/usb/001/002";

    // Adds the device to the testbed and attaches the handler; device outlives this object.
    UsbdevfsBootloader(UMockdevTestbed *testbed, SimulatedBootloader &device);
    ~UsbdevfsBootloader();
    UsbdevfsBootloader(const UsbdevfsBootloader &) = delete;
    UsbdevfsBootloader &operator=(const UsbdevfsBootloader &) = delete;

    // Empty when the device is attached, else why not.
    const QString &problem() const { return m_problem; }

private:
    UMockdevTestbed *m_testbed;
    UMockdevIoctlBase *m_handler = nullptr;
    QString m_problem;
};
