#include "device/usb_port_access.h"

#include "app/translate.h"

#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <csignal>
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

QString portLockHolder(const QString &portName)
{
    // Where QSerialPort puts its lock: "LCK.." and the name below /dev with "/" as "_", in
    // the first of these folders that exists.
    static const char *const kLockFolders[] = {
        "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
        "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};
    QString name = portName;
    if (name.startsWith(QStringLiteral("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : kLockFolders) {
        const QString path = QLatin1String(folder) + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        qint64 pid = 0;
        QString host;
        QString program;
        QLockFile lock(path);
        if (!lock.getLockInfo(&pid, &host, &program) || ::kill(pid_t(pid), 0) != 0)
            return {};
        return tk::tr("%1 (process %2)")
            .arg(program.isEmpty() ? tk::tr("another program") : program)
            .arg(pid);
    }
    return {};
}
