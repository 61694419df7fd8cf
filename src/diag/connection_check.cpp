/*
 * Runs eight checks for each port against SystemFacts and formats the verdicts as text.
 * runConnectionCheck picks ports from one scan of the system's serial ports, marks each as
 * simulated or not, and passes it to diagnosePort. For a real port, diagnosePort stats the node
 * once into a PortState that the port checks share. Results are appended in CheckId order, and the
 * answer check reads the earlier results so that it never probes a port that cannot be opened. The
 * formatting functions turn the diagnoses into the full report or into the failures alone.
 */
#include "diag/connection_check.h"

#include "app/translate.h"
#include "app/udev_rules.h"
#include "firmware/bootloader_access.h"
#include "firmware/writer_choice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace
{

#ifdef Q_OS_LINUX
// A constant instead of #ifdef around each check, so every check compiles on every platform and
// the non-Linux branches return not applicable at run time.
constexpr bool kLinux = true;
#else
constexpr bool kLinux = false;
#endif

// Compared with PresentSerialPort::hardwareId without regard to case. A port whose id is not
// listed here is not counted as a known device's.
const QStringList kKnownHardwareIds = {QStringLiteral("USB\\VID_1F26&PID_8003"),
                                       QStringLiteral("USB\\VID_1F26&PID_8004"),
                                       QStringLiteral("USB\\VID_1F26&PID_800B")};

// Keeps the scan's order, so the diagnoses come out in the order the system listed the ports.
QStringList knownPortsAmong(const QList<PresentSerialPort> &present)
{
    QStringList ports;
    for (const PresentSerialPort &port : present)
        if (kKnownHardwareIds.contains(port.hardwareId, Qt::CaseInsensitive))
            ports.append(port.name);
    return ports;
}

CheckResult ok(CheckId id, const QString &detail = {})
{
    return {id, Verdict::Ok, detail, {}};
}

// Only failed takes a fix, which keeps CheckResult's rule that the fix is given for failed checks
// alone.
CheckResult failed(CheckId id, const QString &detail, const QString &fix)
{
    return {id, Verdict::Failed, detail, fix};
}

CheckResult notApplicable(CheckId id, const QString &detail = {})
{
    return {id, Verdict::NotApplicable, detail, {}};
}

// What one port's checks share: the node's status, when it exists.
struct PortState {
    QString name;
    QString node;
    // True only when stat succeeded. When it is false, status keeps its zero initialisation and
    // says nothing about the node.
    bool exists = false;
    struct stat status {
    };
};

PortState portState(const SystemFacts &facts, const QString &port)
{
    // The node comes from portNode, and the stat looks at that node as underRoot places it for
    // these facts. An empty name skips the stat entirely and leaves exists false.
    PortState state{port, portNode(port)};
    state.exists = !port.isEmpty() && ::stat(underRoot(facts, state.node).toLocal8Bit().constData(),
                                             &state.status) == 0;
    return state;
}

// True as soon as the rules file exists in any one of the folders; its content is not read.
bool rulesInstalled(const SystemFacts &facts)
{
    // The folders the flashing looks in, so the check and the update agree.
    for (const QString &folder : BootloaderAccess::rulesFolders())
        if (QFile::exists(underRoot(facts, folder + QLatin1Char('/') + kUdevRulesFile)))
            return true;
    return false;
}

// Cases run from nothing found to something wrong: no port name (with a hint about the simulated
// bus when one is set), then no node, then a node that is not a serial port.
CheckResult checkPortExists(const SystemFacts &facts, const PortState &port)
{
    const QString fix = tk::tr("Plug the device in, or check the cable.");
    if (port.name.isEmpty() && !facts.simulatedBus.isEmpty())
        return failed(CheckId::PortExists,
                      tk::tr("No Tarvesk Mobil device is connected, and no simulated device is "
                             "on the simulated bus."),
                      tk::tr("Plug a device in, or start a simulated device on the bus %1.")
                          .arg(facts.simulatedBus));
    if (port.name.isEmpty())
        return failed(CheckId::PortExists, tk::tr("No Tarvesk Mobil device is connected."), fix);
    if (!port.exists)
        return failed(CheckId::PortExists, tk::tr("%1 does not exist.").arg(port.node), fix);
    // A character device passes at once. Any other existing node passes only if /sys/class/tty
    // holds an entry of the same file name, e.g. /sys/class/tty/ttyACM0 for /dev/ttyACM0.
    const bool tty = S_ISCHR(port.status.st_mode) ||
                     QFileInfo::exists(underRoot(facts, QStringLiteral("/sys/class/tty/") +
                                                            QFileInfo(port.node).fileName()));
    if (!tty)
        return failed(CheckId::PortExists, tk::tr("%1 is no serial port.").arg(port.node), fix);
    return ok(CheckId::PortExists, port.node);
}

CheckResult checkPortAccess(const SystemFacts &facts, const PortState &port)
{
    // Without a node there are no owner or mode bits to judge.
    if (!port.exists)
        return notApplicable(CheckId::PortAccess);
    const mode_t mode = port.status.st_mode;
    const uint group = port.status.st_gid;
    const QString groupName = facts.groupName(group);
    const QString detail = tk::tr("owner %1, group %2, mode %3")
                               .arg(facts.userName(port.status.st_uid), groupName)
                               .arg(mode & 07777, 4, 8, QLatin1Char('0'));
    // Any one route is enough: root, owner with both read and write bits, membership in the node's
    // group with both group bits, both bits for others, or an ACL granting read and write.
    // Example: mode 0660 with a group the user is not in and a different owner fails every route
    // except a possible ACL.
    const bool mayOpen =
        facts.euid == 0 ||
        (port.status.st_uid == facts.euid && (mode & (S_IRUSR | S_IWUSR)) == (S_IRUSR | S_IWUSR)) ||
        (facts.groups.contains(group) && (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) ||
        (mode & (S_IROTH | S_IWOTH)) == (S_IROTH | S_IWOTH) ||
        facts.aclGrantsReadWrite(underRoot(facts, port.node), facts.euid);
    if (mayOpen)
        return ok(CheckId::PortAccess, detail);
    QString fix = udevRulesInstructions();
    // Joining the group is suggested only when the group bits already allow reading and writing,
    // since membership alone would not help otherwise.
    if ((mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP))
        fix += QLatin1Char(' ') +
               tk::tr("Or join the group \"%1\" (sudo usermod -aG %1 %2); that takes effect at "
                      "your next login.")
                   .arg(groupName, facts.userName(facts.euid));
    return failed(CheckId::PortAccess, detail, fix);
}

CheckResult checkUdevRules(const SystemFacts &facts)
{
    if (!kLinux)
        return notApplicable(CheckId::UdevRules);
    if (rulesInstalled(facts))
        return ok(CheckId::UdevRules, QString::fromLatin1(kUdevRulesFile));
    return failed(
        CheckId::UdevRules,
        tk::tr("%1 is in none of the udev rules folders.").arg(QString::fromLatin1(kUdevRulesFile)),
        udevRulesInstructions());
}

// Walks every /proc entry, numeric or not, and skips any whose comm file cannot be opened. The
// name must match exactly once the trailing newline is trimmed.
bool modemManagerRunning(const SystemFacts &facts)
{
    const QDir proc(underRoot(facts, QStringLiteral("/proc")));
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ModemManager")
            return true;
    }
    return false;
}

CheckResult checkModemManager(const SystemFacts &facts, const PortState &port)
{
    if (!kLinux)
        return notApplicable(CheckId::ModemManager);
    // A stopped ModemManager is ok even when there is no port. A running one can only be judged
    // against a port's udev properties.
    if (!modemManagerRunning(facts))
        return ok(CheckId::ModemManager, tk::tr("ModemManager is not running."));
    if (!port.exists)
        return notApplicable(CheckId::ModemManager, tk::tr("ModemManager is running."));
    // Only the exact value "1" counts as told to ignore; any other value, or none, falls through
    // to failed.
    if (facts.udevProperties(port.node).value(QStringLiteral("ID_MM_DEVICE_IGNORE")) ==
        QLatin1String("1"))
        return ok(CheckId::ModemManager, tk::tr("ModemManager is told to leave the device alone."));
    return failed(CheckId::ModemManager,
                  tk::tr("ModemManager is running and may send the device modem commands."),
                  udevRulesInstructions());
}

CheckResult checkPortHolder(const SystemFacts &facts, const PortState &port)
{
    if (!port.exists)
        return notApplicable(CheckId::PortHolder);
    const QDir proc(underRoot(facts, QStringLiteral("/proc")));
    // Every other process's open descriptors are links under /proc/<pid>/fd. This program's own
    // pid and any non-numeric entry are skipped.
    for (const QString &pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        if (pid.toLongLong(&numeric) == facts.ownPid || !numeric)
            continue;
        const QDir fds(proc.filePath(pid + QStringLiteral("/fd")));
        // QDir::System is needed because Files alone leaves out links to device files, and these
        // links point at a character device.
        for (const QString &fd : fds.entryList(QDir::System | QDir::Files)) {
            // The link target is compared with the node string exactly. The first process found
            // that holds the port decides the verdict.
            if (QFile::symLinkTarget(fds.filePath(fd)) != port.node)
                continue;
            QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
            const QString command = comm.open(QIODevice::ReadOnly)
                                        ? QString::fromLocal8Bit(comm.readAll().trimmed())
                                        : QStringLiteral("?");
            return failed(CheckId::PortHolder,
                          tk::tr("%1 (process %2) holds the port open.").arg(command, pid),
                          tk::tr("Close %1, then choose the port again.").arg(command));
        }
    }
    return ok(CheckId::PortHolder);
}

CheckResult checkBootloaderAccess(const SystemFacts &facts)
{
    if (!kLinux)
        return notApplicable(CheckId::BootloaderAccess);
    // Root may write to the boot loader without any rules, so root is ok before the rules are even
    // looked for.
    if (facts.euid == 0)
        return ok(CheckId::BootloaderAccess, tk::tr("The program runs as root."));
    if (rulesInstalled(facts))
        return ok(CheckId::BootloaderAccess, QString::fromLatin1(kUdevRulesFile));
    return failed(CheckId::BootloaderAccess,
                  tk::tr("Without the udev rules only root may write to the boot loader, and "
                         "the flasher reports \"no device present\"."),
                  udevRulesInstructions());
}

// The dfu-programmer that Flasher=dfu-programmer asks for.
CheckResult checkExternalFlasher(const SystemFacts &facts)
{
    // All three failures give the same fix. The note about an ignored candidate is added to every
    // verdict, ok included.
    const FlasherFacts flasher = facts.flasher();
    const QString install = tk::tr("Install dfu-programmer 0.7 or later (on Debian and Ubuntu: "
                                   "sudo apt install dfu-programmer), or give its full path in "
                                   "Config.ini (FlasherPath in the section [Application]).");
    const QString useBuiltin =
        tk::tr("Or set Flasher=auto in Config.ini (section [Application]) to use the built-in "
               "client.");
    // Said whatever else is found: the user may believe that one is used.
    const QString ignored =
        flasher.ignored.isEmpty()
            ? QString()
            : QStringLiteral("; ") + tk::tr("%1 was found and ignored: other users can write to "
                                            "that folder.")
                                         .arg(flasher.ignored);
    if (flasher.program.isEmpty())
        return failed(CheckId::Flasher, tk::tr("No dfu-programmer was found.") + ignored,
                      install + QLatin1Char(' ') + useBuiltin);
    if (!flasher.error.isEmpty())
        return failed(CheckId::Flasher,
                      flasher.program + QStringLiteral(": ") + flasher.error + ignored,
                      install + QLatin1Char(' ') + useBuiltin);
    const QString found = flasher.program + QStringLiteral(", ") + flasher.versionText;
    // A program that runs and reports its version is still refused when it belongs to the Legacy06
    // dialect.
    if (flasher.dialect == FlasherDialect::Legacy06)
        return failed(CheckId::Flasher,
                      found + QStringLiteral("; ") +
                          tk::tr("older than 0.7, which leaves out the top of the firmware "
                                 "image; the update refuses it.") +
                          ignored,
                      install + QLatin1Char(' ') + useBuiltin);
    return ok(CheckId::Flasher, found + ignored);
}

CheckResult checkFlasher(const SystemFacts &facts)
{
    // An unrecognised value fails with the trimmed setting as written, e.g. "Flasher=xyz". Every
    // known setting other than DfuProgrammer is ok without looking for a program.
    const std::optional<WriterSetting> setting = parseWriterSetting(facts.writerSetting);
    if (!setting)
        return failed(CheckId::Flasher,
                      tk::tr("Config.ini sets %1, which this program does not know.")
                          .arg(QStringLiteral("Flasher=") + facts.writerSetting.trimmed()),
                      tk::tr("Set Flasher in Config.ini (section [Application]) to auto, "
                             "builtin or dfu-programmer."));
    if (*setting != WriterSetting::DfuProgrammer)
        return ok(CheckId::Flasher,
                  tk::tr("The built-in client writes the firmware (%1); no dfu-programmer is "
                         "needed.")
                      .arg(writerSettingText(*setting)));
    return checkExternalFlasher(facts);
}

// What a device that did not answer is said to be, and what to do about it.
struct Silence {
    QString detail;
    QString fix;
};

Silence silentDevice()
{
    return {tk::tr("The device did not answer."),
            tk::tr("Check the cable and the device's power. A device in its boot loader does "
                   "not answer; unplug it and plug it in again.")};
}

Silence silentSimulatedDevice()
{
    return {tk::tr("The simulated device did not answer."),
            tk::tr("Its simulator may have stopped; start it again.")};
}

// Three outcomes: the port did not open (the open error becomes the detail), it opened but nothing
// came back (the caller's Silence texts), or the identification bytes are shown, read as Latin-1.
CheckResult checkAnswer(const SystemFacts &facts, const QString &port, const Silence &silence)
{
    const DeviceAnswer answer = facts.identify(port);
    if (!answer.opened)
        return failed(CheckId::DeviceAnswers, answer.openError,
                      tk::tr("Close any other program that uses the port, then try again."));
    if (!answer.answered)
        return failed(CheckId::DeviceAnswers, silence.detail, silence.fix);
    return ok(CheckId::DeviceAnswers, QString::fromLatin1(answer.identification));
}

CheckResult checkDeviceAnswers(const SystemFacts &facts, const QList<CheckResult> &before,
                               const PortState &port)
{
    // Reads results appended earlier, so it must run after the port's existence, access and holder
    // checks. A failure in any of those three skips the probe.
    for (const CheckResult &check : before)
        if (check.verdict == Verdict::Failed &&
            (check.id == CheckId::PortExists || check.id == CheckId::PortAccess ||
             check.id == CheckId::PortHolder))
            return notApplicable(CheckId::DeviceAnswers, tk::tr("The port cannot be opened."));
    return checkAnswer(facts, port.name, silentDevice());
}

// A device on the simulated bus has no cable, no device node of its own, no udev rules and
// no boot loader on USB: only what it answers, and the computer's flasher, are checked.
PortDiagnosis diagnoseSimulatedPort(const SystemFacts &facts, const QString &port)
{
    const QString simulated = tk::tr("The device is simulated.");
    // The same eight ids in the same order as diagnosePort, so check() and the formatted report
    // line up. PortExists is ok from the name alone, with no stat.
    PortDiagnosis result{port, {}};
    result.checks = {
        ok(CheckId::PortExists, tk::tr("%1, the port of a simulated device").arg(portNode(port))),
        notApplicable(CheckId::PortAccess, simulated),
        notApplicable(CheckId::UdevRules, simulated),
        notApplicable(CheckId::ModemManager, simulated),
        notApplicable(CheckId::PortHolder, simulated),
        notApplicable(CheckId::BootloaderAccess, simulated),
        checkFlasher(facts),
        checkAnswer(facts, port, silentSimulatedDevice()),
    };
    return result;
}

PortDiagnosis diagnosePort(const SystemFacts &facts, const QString &port, bool simulated)
{
    if (simulated)
        return diagnoseSimulatedPort(facts, port);
    const PortState state = portState(facts, port);
    PortDiagnosis result{port, {}};
    QList<CheckResult> &checks = result.checks;
    // Outside Linux the node checks are not applicable. The other checks test kLinux themselves,
    // except checkFlasher, which applies everywhere.
    if (kLinux) {
        checks.append(checkPortExists(facts, state));
        checks.append(checkPortAccess(facts, state));
    } else {
        checks.append(notApplicable(CheckId::PortExists));
        checks.append(notApplicable(CheckId::PortAccess));
    }
    checks.append(checkUdevRules(facts));
    checks.append(checkModemManager(facts, state));
    checks.append(kLinux ? checkPortHolder(facts, state) : notApplicable(CheckId::PortHolder));
    checks.append(checkBootloaderAccess(facts));
    checks.append(checkFlasher(facts));
    // At this point checks holds the seven earlier results. An empty port name means no device was
    // found, so there is nothing to probe.
    checks.append(port.isEmpty() ? notApplicable(CheckId::DeviceAnswers)
                                 : checkDeviceAnswers(facts, checks, state));
    return result;
}

} // namespace

// Linear search by id. When no result has the id, a shared default CheckResult is returned: id
// PortExists, verdict not applicable, empty texts.
const CheckResult &PortDiagnosis::check(CheckId id) const
{
    for (const CheckResult &c : checks)
        if (c.id == id)
            return c;
    static const CheckResult missing;
    return missing;
}

bool PortDiagnosis::failed() const
{
    return std::any_of(checks.begin(), checks.end(),
                       [](const CheckResult &c) { return c.verdict == Verdict::Failed; });
}

QStringList knownDevicePorts(const SystemFacts &facts)
{
    return knownPortsAmong(facts.serialPorts());
}

// Matches the name as given or its last path component, so /dev/ttyACM0 matches a listed ttyACM0.
// Unlike the hardware ids, this comparison is case-sensitive.
bool isKnownDevicePort(const SystemFacts &facts, const QString &port)
{
    const QStringList known = knownDevicePorts(facts);
    return known.contains(port) || known.contains(QFileInfo(port).fileName());
}

QList<PortDiagnosis> runConnectionCheck(const SystemFacts &facts, const QString &port)
{
    // One scan of the system's ports serves the choice of ports and which are simulated.
    const QList<PresentSerialPort> present = facts.serialPorts();
    // With no port named and no known device present, a single empty name stands in, which yields
    // the one "no device" diagnosis.
    QStringList ports = port.isEmpty() ? knownPortsAmong(present) : QStringList{port};
    if (ports.isEmpty())
        ports.append(QString());
    QList<PortDiagnosis> result;
    for (const QString &name : ports) {
        // Both sides go through portNode, so two spellings that give the same node are recognised
        // as the same simulated port.
        const bool simulated =
            std::any_of(present.begin(), present.end(), [&name](const PresentSerialPort &p) {
                return p.simulated && portNode(p.name) == portNode(name);
            });
        result.append(diagnosePort(facts, name, simulated));
    }
    return result;
}

QString checkTitle(CheckId id)
{
    switch (id) {
    case CheckId::PortExists:
        return tk::tr("The port exists and is a serial port");
    case CheckId::PortAccess:
        return tk::tr("This user may open the port");
    case CheckId::UdevRules:
        return tk::tr("The udev rules are installed");
    case CheckId::ModemManager:
        return tk::tr("ModemManager leaves the device alone");
    case CheckId::PortHolder:
        return tk::tr("No other program holds the port");
    case CheckId::BootloaderAccess:
        return tk::tr("The boot loader will be writable");
    case CheckId::Flasher:
        return tk::tr("The firmware writer is ready");
    case CheckId::DeviceAnswers:
        return tk::tr("The device answers");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString verdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Ok:
        return tk::tr("ok");
    case Verdict::Failed:
        return tk::tr("failed");
    case Verdict::NotApplicable:
        return tk::tr("not applicable");
    }
    return {};
}

namespace
{
QString portHeading(const PortDiagnosis &diagnosis)
{
    // An empty port means no known device was found, so the heading says so instead of naming a
    // port.
    return diagnosis.port.isEmpty() ? tk::tr("No device found")
                                    : tk::tr("Port %1").arg(diagnosis.port);
}
} // namespace

// One heading line per port, then one line per check, e.g. "  [ok] The port exists and is a serial
// port: /dev/ttyACM0". A six-space "Fix:" line follows any check that has a fix. Lines are joined
// with newlines and have no trailing newline.
QString formatConnectionCheck(const QList<PortDiagnosis> &diagnoses)
{
    QStringList lines;
    for (const PortDiagnosis &diagnosis : diagnoses) {
        lines.append(portHeading(diagnosis));
        for (const CheckResult &check : diagnosis.checks) {
            QString line =
                QStringLiteral("  [%1] %2").arg(verdictText(check.verdict), checkTitle(check.id));
            if (!check.detail.isEmpty())
                line += QStringLiteral(": ") + check.detail;
            lines.append(line);
            if (!check.fix.isEmpty())
                lines.append(QStringLiteral("      ") + tk::tr("Fix: %1").arg(check.fix));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Each failure forms a two-line block of title and detail, then its fix, with no port heading.
// Blocks are separated by a blank line, and the result is empty when nothing failed.
QString formatFailedChecks(const QList<PortDiagnosis> &diagnoses)
{
    QStringList parts;
    for (const PortDiagnosis &diagnosis : diagnoses)
        for (const CheckResult &check : diagnosis.checks)
            if (check.verdict == Verdict::Failed)
                parts.append(
                    QStringLiteral("[%1] %2: %3\n")
                        .arg(verdictText(check.verdict), checkTitle(check.id), check.detail) +
                    tk::tr("Fix: %1").arg(check.fix));
    parts.removeDuplicates(); // the checks of the system repeat for every port
    return parts.join(QStringLiteral("\n\n"));
}
