/*
 * Fills SystemFacts with live probes of the running Linux system: udev properties of a tty, the
 * process's groups and the names of groups and users, POSIX ACL checks on a device node, the
 * flasher probe, and a short identification exchange on a port. SystemFacts::live stores most of
 * these as callables, capturing what they need, so each probe runs only when a check calls it.
 * TKMOBIL_SYSTEM_ROOT can set a root that underRoot puts in front of system paths.
 * aclGrantsReadWrite works on attribute bytes already read.
 */
#include "diag/system_facts.h"

#include "app/app_settings.h"
#include "app/tk_error.h"
#include "device/qt_com_port.h"
#include "device/sim_bus_server.h"
#include "device/usb_hotplug.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <grp.h>
#include <libudev.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// The wait after "*D" before the reply is read.
constexpr int kIdentificationWaitMs = 50;
// The identification loop stops at this length, so a reply without a line feed cannot keep it
// reading.
constexpr int kIdentificationMaxLength = 48;

// A serial port's node is named after its tty (/dev/ttyACM0 is tty ttyACM0).
QHash<QString, QString> liveUdevProperties(const QString &node)
{
    // An empty map comes back when udev or the device cannot be found; both references are
    // released before returning.
    QHash<QString, QString> result;
    udev *context = udev_new();
    if (!context)
        return result;
    const QByteArray name = QFileInfo(node).fileName().toLocal8Bit();
    if (udev_device *device = udev_device_new_from_subsystem_sysname(context, "tty", name)) {
        udev_list_entry *entry = nullptr;
        udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device))
        {
            result.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                          QString::fromUtf8(udev_list_entry_get_value(entry)));
        }
        udev_device_unref(device);
    }
    udev_unref(context);
    return result;
}

QList<uint> liveGroups()
{
    // The effective group comes first, then the supplementary groups without duplicates;
    // getgroups(0, nullptr) only asks for their count.
    QList<uint> result{uint(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> ids(size_t(count), 0);
        const int got = ::getgroups(count, ids.data());
        for (int i = 0; i < got; ++i)
            if (!result.contains(uint(ids[size_t(i)])))
                result.append(uint(ids[size_t(i)]));
    }
    return result;
}

QString liveGroupName(uint gid)
{
    const group *g = ::getgrgid(gid_t(gid));
    // An unknown group falls back to its number.
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

QString liveUserName(uint uid)
{
    const passwd *p = ::getpwuid(uid_t(uid));
    // An unknown user falls back to its number.
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(uid);
}

bool liveAclGrantsReadWrite(const QString &node, uint uid)
{
    char buffer[1024];
    // A node without an access ACL, or with one larger than the buffer, gives a negative size and
    // so false.
    const ssize_t size = ::getxattr(node.toLocal8Bit().constData(), "system.posix_acl_access",
                                    buffer, sizeof buffer);
    return size > 0 && aclGrantsReadWrite(QByteArrayView(buffer, size), uid);
}

FlasherFacts liveFlasher(const QString &firmwareFolder, const QString &flasherPath)
{
    FlasherFacts facts;
    facts.ignored = ignoredFlasher(firmwareFolder);
    // When probing fails, the program is still located and the error message kept.
    try {
        const Flasher flasher = Flasher::probe(flasherPath);
        facts.program = flasher.program();
        facts.versionText = flasher.versionText().trimmed();
        facts.dialect = flasher.dialect();
    } catch (const TkError &error) {
        facts.program = locateFlasher(flasherPath);
        facts.error = error.message();
    }
    return facts;
}

bool readHead(ComPort &port, char letter)
{
    char head[2] = {};
    // Two bytes are read and must be the start byte and the expected letter.
    return port.read(head, 2) == 2 && head[0] == '*' && head[1] == letter;
}

DeviceAnswer liveIdentify(const QString &name)
{
    DeviceAnswer answer;
    QtComPort port;
    port.setPortName(name);
    try {
        port.open();
        // Set right after opening, so a later error does not count as an opening error.
        answer.opened = true;
        // Stale input is dropped so the bytes read belong to the reply to this "*D".
        port.clearInput();
        writeStringToPort(port, "*D");
        busyWait(kIdentificationWaitMs);
        answer.answered = readHead(port, 'D');
        char byte = 0;
        while (answer.answered && answer.identification.size() < kIdentificationMaxLength &&
               port.read(&byte, 1) == 1 && byte != '\n')
            answer.identification += byte;
    } catch (const TkError &error) {
        if (!answer.opened)
            answer.openError = error.message();
    }
    return answer;
}

} // namespace

// The attribute is a 4-byte header followed by 8-byte entries of tag, permissions and id, read in
// native byte order; a partial trailing entry is ignored. The user's own entry and the mask must
// both have read and write: a user entry of 6 with a mask of 4 gives false, and without a mask
// entry the mask stays read-write.
bool aclGrantsReadWrite(QByteArrayView xattr, uint uid)
{
    constexpr std::uint16_t kUserTag = 0x02;
    constexpr std::uint16_t kMaskTag = 0x10;
    constexpr std::uint16_t kReadWrite = 0x06;
    if (xattr.size() < 4)
        return false;
    bool user = false;
    std::uint16_t mask = kReadWrite;
    for (qsizetype at = 4; at + 8 <= xattr.size(); at += 8) {
        std::uint16_t tag = 0, perm = 0;
        std::uint32_t id = 0;
        std::memcpy(&tag, xattr.data() + at, 2);
        std::memcpy(&perm, xattr.data() + at + 2, 2);
        std::memcpy(&id, xattr.data() + at + 4, 4);
        if (tag == kUserTag && id == uid)
            user = (perm & kReadWrite) == kReadWrite;
        else if (tag == kMaskTag)
            mask = perm;
    }
    return user && (mask & kReadWrite) == kReadWrite;
}

SystemFacts SystemFacts::live(const QString &firmwareFolder, const ConfigStore *config,
                              const UsbHotplug *usb)
{
    SystemFacts facts;
    // An empty or unset variable leaves the root as it is.
    if (const QString root = qEnvironmentVariable("TKMOBIL_SYSTEM_ROOT"); !root.isEmpty())
        facts.root = root;
    facts.euid = uint(::geteuid());
    facts.groups = liveGroups();
    facts.ownPid = QCoreApplication::applicationPid();
    facts.udevProperties = liveUdevProperties;
    facts.groupName = liveGroupName;
    facts.userName = liveUserName;
    facts.aclGrantsReadWrite = liveAclGrantsReadWrite;
    // The lambda keeps the usb pointer, so that object has to live as long as these facts are
    // used.
    facts.serialPorts = [usb] { return presentSerialPorts(usb); };
    if (usb && usb->simBus())
        facts.simulatedBus = usb->simBus()->path();
    // Without a configuration the flasher path and writer setting stay empty.
    const QString flasherPath = config ? configuredFlasherPath(*config) : QString();
    facts.writerSetting = config ? configuredWriterSetting(*config) : QString();
    facts.flasher = [firmwareFolder, flasherPath] {
        return liveFlasher(firmwareFolder, flasherPath);
    };
    facts.identify = liveIdentify;
    return facts;
}

// With the root "/tmp/r", "/dev/ttyACM0" gives "/tmp/r/dev/ttyACM0"; with an empty root, cleanPath
// reduces the doubled slash and leaves the path itself.
QString underRoot(const SystemFacts &facts, const QString &systemPath)
{
    return QDir::cleanPath(facts.root + QLatin1Char('/') + systemPath);
}

// A bare name such as "ttyACM0" gets "/dev/"; a name that holds a slash is used as it stands.
QString portNode(const QString &port)
{
    return port.contains(QLatin1Char('/')) ? port : QStringLiteral("/dev/") + port;
}
