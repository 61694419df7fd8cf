// The udev back end of the USB notifier: a monitor on the usb (usb_device) and tty
// subsystems. It reports one arrival per USB device: a device with a serial (CDC ACM)
// interface once its tty is known, any other device on the usb_device event itself. It
// remembers which tty belongs to which USB device, so a removal still names the port after
// the tty has gone. The USB devices behind the serial ports present at start (their names
// come from the caller's one scan of the system's ports) are remembered, not reported.
#pragma once

#include "device/usb_device_info.h"

#include <QHash>
#include <QObject>
#include <QStringList>

struct udev;
struct udev_device;
struct udev_monitor;
class QSocketNotifier;

class UdevUsbWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UdevUsbWatcher(const QStringList &presentPorts, QObject *parent = nullptr);
    ~UdevUsbWatcher() override;

    // False when the monitor could not be set up; then nothing is ever reported.
    bool isWatching() const { return m_monitor != nullptr; }

Q_SIGNALS:
    void arrived(const UsbDeviceInfo &device);
    void removed(const UsbDeviceInfo &device);

private:
    struct Record {
        UsbDeviceInfo info;
        bool announced = false;
    };

    bool startMonitor();
    void rememberPresentPorts(const QStringList &portNames);
    void receive();
    void usbDeviceAdded(udev_device *device);
    void usbDeviceRemoved(udev_device *device);
    void ttyAdded(udev_device *tty);
    // The record of the tty's USB device, created from sysfs when it is not known yet;
    // nullptr for a tty that is no USB device's.
    Record *recordForTty(udev_device *tty);

    udev *m_udev = nullptr;
    udev_monitor *m_monitor = nullptr;
    QSocketNotifier *m_notifier = nullptr;
    // By the usb_device's syspath; holds the port of its tty until the device goes.
    QHash<QString, Record> m_devices;
};
