// The seam between the boot-loader protocol and the USB stack: the class requests of one
// DFU interface, as control transfers in and out. libusb carries them to a real device; a
// simulated boot loader answers them in tests and in the simulator.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a control transfer ended, as far as the protocol cares.
enum class UsbStatus {
    Ok,
    Stall,        // the device refused the request
    NoDevice,     // the device has left the bus
    Timeout,      // no answer in time
    AccessDenied, // the user may not open the device node
    NotFound,     // no such device on the bus
    Failed,       // any other transfer error
};

// The status for error texts and logs (translated).
QString usbStatusText(UsbStatus status);

class UsbControlPipe
{
public:
    virtual ~UsbControlPipe() = default;
    // A class request to the interface, host to device, with data as its data stage.
    virtual UsbStatus controlOut(quint8 request, quint16 value, QByteArrayView data) = 0;
    // A class request to the interface, device to host; at most length bytes arrive in received.
    virtual UsbStatus controlIn(quint8 request, quint16 value, int length,
                                QByteArray &received) = 0;
};
