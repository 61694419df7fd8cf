#include "device/usb_port_access.h"

#include "app/translate.h"

#include <cerrno>
#include <unistd.h>

bool portAccessible(const QString &portName)
{
    // The device file as QSerialPort opens it: a bare name lives under /dev.
    const QString location =
        portName.contains(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    const QByteArray path = location.toLocal8Bit();
    // Only a plain denial counts: a missing or busy device is a different fault.
    return ::access(path.constData(), R_OK | W_OK) == 0 || errno != EACCES;
}

QString portAccessDeniedMessage(const QString &portName)
{
    return tk::tr("You have no permission to use the serial port %1. Install the program's "
                  "udev rules (60-tkmobil.rules), run \"sudo udevadm control --reload\" and "
                  "plug the device in again, or add your user to the group \"dialout\" and "
                  "log in again.")
        .arg(portName);
}
