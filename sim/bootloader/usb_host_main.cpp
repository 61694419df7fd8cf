// tkmobil-sim-usb-bootloader: runs a program against the simulated boot loader at the USB
// level. It creates a umockdev testbed with the boot loader's device node, answers its URBs,
// runs the program with umockdev's preload library, and afterwards saves the memories.
//
//   tkmobil-sim-usb-bootloader TARGET [--flash-in FILE] [--eeprom-in FILE] [--flash-out FILE]
//                              [--eeprom-out FILE] [--stall-write-at ADDRESS]
//                              [--gone-after TRANSFERS] [--cut-at-write N] [--deny-access]
//                              [--time-scale S] [--host-timeout MS]
//                              [--second-at BUSPATH --second-flash-out FILE]
//                              -- PROGRAM [ARGUMENTS...] [-- PROGRAM...]
//
// The faults are the simulated boot loader's (hexadecimal address, decimal counts);
// --cut-at-write cuts the power half-way through that write request and powers the device
// up again; the next program runs even though the cut one failed. --time-scale makes each request
// spend its simulated time times S; --host-timeout fails a request that takes longer, as libusb
// would. --second-at puts a second boot loader of the same kind at that bus path (the first
// is at 1-1). --deny-access leaves the device node to nobody, as it is without the udev
// rules, and opens the testbed to other users so that a program run as one of them sees
// the node.
//
// TARGET is atxmega64A3U or atxmega128A3U. The programs run one after the other against the
// same boot loader, as a flasher's separate runs do, until one fails. Exits with the last
// program's exit code (125 when the simulation cannot be set up); a summary of the
// simulated transfers goes to stderr.
#include <umockdev.h>

#include "usbdevfs_bootloader.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sys/wait.h>

namespace
{

struct Options {
    const BootloaderTarget *target = nullptr;
    QString flashIn, eepromIn, flashOut, eepromOut, secondAt, secondFlashOut;
    SimulatedBootloader::Faults faults;
    double timeScale = 0;
    int hostTimeoutMs = 0;
    bool denyAccess = false;
    QList<QList<QByteArray>> commands;
};

bool parse(int argc, char **argv, Options &options)
{
    if (argc < 2)
        return false;
    options.target = bootloaderTargetNamed(QString::fromLocal8Bit(argv[1]));
    int i = 2;
    while (i < argc && qstrcmp(argv[i], "--") != 0) {
        const QByteArray option = argv[i++];
        if (option == "--deny-access") {
            options.denyAccess = true;
            continue;
        }
        if (i == argc)
            return false;
        const QString value = QString::fromLocal8Bit(argv[i++]);
        if (option == "--stall-write-at")
            options.faults.stallWriteAt = value.toUInt(nullptr, 16);
        else if (option == "--gone-after")
            options.faults.goneAfterTransfers = value.toInt();
        else if (option == "--cut-at-write") {
            options.faults.cutAtWrite = value.toInt();
            options.faults.cutHalfWay = true;
        } else if (option == "--time-scale")
            options.timeScale = value.toDouble();
        else if (option == "--host-timeout")
            options.hostTimeoutMs = value.toInt();
        else if (option == "--flash-in")
            options.flashIn = value;
        else if (option == "--second-at")
            options.secondAt = value;
        else if (option == "--second-flash-out")
            options.secondFlashOut = value;
        else if (option == "--eeprom-in")
            options.eepromIn = value;
        else if (option == "--flash-out")
            options.flashOut = value;
        else if (option == "--eeprom-out")
            options.eepromOut = value;
        else
            return false;
    }
    for (; i < argc; ++i) {
        if (qstrcmp(argv[i], "--") == 0)
            options.commands.append(QList<QByteArray>());
        else
            options.commands.last().append(argv[i]);
    }
    return options.target && !options.commands.isEmpty() &&
           std::none_of(options.commands.begin(), options.commands.end(),
                        [](const auto &command) { return command.isEmpty(); });
}

// Fills memory from the file at path (empty: leaves it); the rest stays blank.
bool load(const QString &path, QByteArray &memory)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    memory = file.readAll().leftJustified(memory.size(), '\xFF', true);
    return true;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return path.isEmpty() || (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

struct Child {
    GMainLoop *loop;
    int status = -1;
};

void childEnded(GPid pid, gint status, gpointer data)
{
    auto *child = static_cast<Child *>(data);
    child->status = status;
    g_spawn_close_pid(pid);
    g_main_loop_quit(child->loop);
}

// Runs the command with the preload library and waits, iterating the main context that
// answers its ioctls; returns its exit code.
int run(const QList<QByteArray> &command)
{
    QList<char *> argv;
    for (const QByteArray &word : command)
        argv.append(const_cast<char *>(word.constData()));
    argv.append(nullptr);
    gchar **env = g_environ_setenv(g_get_environ(), "LD_PRELOAD", "libumockdev-preload.so.0", TRUE);
    GPid pid = 0;
    GError *error = nullptr;
    const gboolean started = g_spawn_async(
        nullptr, argv.data(), env, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        nullptr, nullptr, &pid, &error);
    g_strfreev(env);
    if (!started) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv.first(), error->message);
        g_clear_error(&error);
        return 125;
    }
    Child child{g_main_loop_new(nullptr, FALSE)};
    g_child_watch_add(pid, childEnded, &child);
    g_main_loop_run(child.loop);
    g_main_loop_unref(child.loop);
    return WIFEXITED(child.status) ? WEXITSTATUS(child.status) : 125;
}

void denyAccess(UMockdevTestbed *testbed)
{
    gchar *root = umockdev_testbed_get_root_dir(testbed);
    namespace fs = std::filesystem;
    constexpr auto everyone = fs::perms::all;
    fs::permissions(root, everyone, fs::perm_options::add);
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(), everyone, fs::perm_options::add);
    fs::permissions(fs::path(root) / "dev/bus/usb/001/002", fs::perms::none);
    g_free(root);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s TARGET [--flash-in FILE] [--eeprom-in FILE] [--flash-out FILE] "
                     "[--eeprom-out FILE] [--stall-write-at ADDRESS] [--gone-after TRANSFERS] "
                     "[--cut-at-write N] [--deny-access] [--time-scale S] [--host-timeout MS] "
                     "[--second-at BUSPATH --second-flash-out FILE] "
                     "-- PROGRAM [ARGUMENTS...] [-- PROGRAM...]\n",
                     argv[0]);
        return 125;
    }
    SimulatedBootloader device(*options.target);
    SimulatedBootloader second(*options.target);
    device.faults() = options.faults;
    device.setTimeScale(options.timeScale);
    if (options.hostTimeoutMs > 0)
        device.setHostTimeout(std::chrono::milliseconds(options.hostTimeoutMs));
    if (!load(options.flashIn, device.flash()) || !load(options.eepromIn, device.eeprom()))
        return 125;
    UMockdevTestbed *testbed = umockdev_testbed_new();
    int code = 125;
    {
        UsbdevfsBootloader usb(testbed, device);
        std::optional<UsbdevfsBootloader> secondUsb;
        if (!options.secondAt.isEmpty())
            secondUsb.emplace(testbed, second, options.secondAt, 3);
        if (options.denyAccess)
            denyAccess(testbed);
        const QString problem =
            secondUsb && usb.problem().isEmpty() ? secondUsb->problem() : usb.problem();
        if (problem.isEmpty()) {
            for (const QList<QByteArray> &command : options.commands) {
                code = run(command);
                // After a cut the next program is the one that finishes the job.
                const bool cut = device.powerLost();
                if (cut)
                    std::fprintf(stderr,
                                 "simulated boot loader: power cut; application %s at "
                                 "power-up\n",
                                 device.powerUp() ? "starts" : "does not start");
                if (code != 0 && !cut)
                    break;
            }
        } else
            std::fprintf(stderr, "cannot attach the boot loader: %s\n", qPrintable(problem));
    }
    g_object_unref(testbed);
    std::fprintf(stderr,
                 "simulated boot loader: %d erase(s), application %s, %d transfers, bus %.1f ms, "
                 "controller %.1f ms, longest request %.1f ms\n",
                 device.erases(), device.applicationStarted() ? "started" : "not started",
                 device.transfers(), double(device.busTime().count()) / 1000,
                 double(device.deviceTime().count()) / 1000,
                 double(device.longestRequest().count()) / 1000);
    if (!save(options.flashOut, device.flash()) || !save(options.eepromOut, device.eeprom()) ||
        !save(options.secondFlashOut, second.flash()))
        return 125;
    return code;
}
