// What the connection check reads of the system, each fact behind a seam so that a test
// can set up any state from a small fixture: a root folder under which /dev, /proc, /sys
// and the udev rules folders are read, the udev properties of a device node, the user
// (effective uid, groups, the ACL udev's uaccess tag gives the seat's user), the serial
// ports with their USB ids, the flasher, and a bounded identification of a port.
#pragma once

#include "device/serial_ports.h"
#include "firmware/flasher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>

class ConfigStore;
class UsbHotplug;

// The flasher as its own check found it.
struct FlasherFacts {
    QString program; // empty: none found
    QString versionText;
    FlasherDialect dialect = FlasherDialect::Current;
    QString error;   // why it could not be used
    QString ignored; // a dfu-programmer in the firmware folder, which is never run
};

// Whether a POSIX access ACL, as the kernel stores it in system.posix_acl_access (a
// 4-byte version, then entries of tag (2 bytes), permissions (2 bytes) and id (4 bytes),
// little-endian), lets this uid read and write.
bool aclGrantsReadWrite(QByteArrayView xattr, uint uid);

// The answer of a port to "*D".
struct DeviceAnswer {
    bool opened = false;
    QString openError;
    bool answered = false; // the reply's head came in time
    QByteArray identification;
};

struct SystemFacts {
    QString root = QStringLiteral("/");
    uint euid = 0;
    QList<uint> groups; // the user's groups, the primary one included
    qint64 ownPid = 0;  // this program: holding its own port is no fault
    // Properties of the device node at this path (as the system names it, /dev/ttyACM0).
    std::function<QHash<QString, QString>(const QString &node)> udevProperties;
    std::function<QString(uint gid)> groupName;
    std::function<QString(uint uid)> userName;
    // Whether the node's access ACL lets this uid read and write.
    std::function<bool(const QString &node, uint uid)> aclGrantsReadWrite;
    std::function<QList<PresentSerialPort>()> serialPorts;
    // The simulated USB bus the program listens on; empty without one.
    QString simulatedBus;
    // Config.ini's Flasher: which writer updates the firmware (writer_choice.h).
    QString writerSetting;
    // Asked only when the setting names the external flasher.
    std::function<FlasherFacts()> flasher;
    // Opens the port on its own, sends "*D" and waits a bounded time for the reply.
    std::function<DeviceAnswer(const QString &port)> identify;

    // The running system; the writer and the flasher as the flashing chooses them from
    // config (without one, the defaults). The serial ports include those on the simulated
    // bus when usb listens there. The environment variable TKMOBIL_SYSTEM_ROOT replaces the
    // root folder (tests and demonstrations).
    static SystemFacts live(const QString &firmwareFolder, const ConfigStore *config = nullptr,
                            const UsbHotplug *usb = nullptr);
};

// The path under root of a system path ("/dev/ttyACM0").
QString underRoot(const SystemFacts &facts, const QString &systemPath);
// The device node of a port name: a bare name lives under /dev.
QString portNode(const QString &port);
