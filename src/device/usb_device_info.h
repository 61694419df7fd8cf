// What the USB watcher knows of one USB device, and the device path text that carries it to
// the main window's handlers. The text keeps the device-interface form
// \\?\USB#VID_vvvv&PID_pppp#instance#{a5dcbf10-6530-11d2-901f-00c04fb951ed}, so the handlers
// read VID and PID from it with hexValueAfter whatever back end reported the device.
#pragma once

#include <QString>
#include <cstdint>

// The interface class of USB devices, the last part of every device path.
inline constexpr char kUsbDeviceInterfaceClass[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

struct UsbDeviceInfo {
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    // Serial number or bus position: tells two devices with the same ids apart.
    QString instance;
    // The serial port's name (ttyACM0, /dev/pts/5); empty for a device without one.
    QString port;

    // \\?\USB#VID_1F26&PID_8003#instance#{...}; hex digits in upper case, and a "#" in the
    // instance replaced, so the path always splits into its four parts.
    QString devicePath() const;
    // USB\VID_1F26&PID_8003, the form the start-up search matches its prefixes against.
    QString hardwareId() const;
};

// The USB bus path (1-2.3, as sysfs names the port) in a device path's instance part; a
// device without a serial number (a boot loader) has it there. Empty when there is none.
QString usbBusPathOf(const QString &devicePath);

bool isAsciiHexDigit(QChar c);
// The value of the (up to) four characters after the first occurrence of tag in text,
// compared case-sensitively, read as hexadecimal; 0 when the tag is missing or they are no
// hexadecimal number.
int hexValueAfter(const QString &tag, const QString &text);
// Parses four hexadecimal digits (either case) into *value; false for anything else.
bool parseUsbId(const QString &text, std::uint16_t *value);
