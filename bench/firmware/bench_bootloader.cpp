// Figures of the built-in boot-loader client's update (the write plan that survives a cut:
// first page blank, the other pages written and read back, the EEPROM, the first page) of a
// 120 KiB image and a 2 KiB EEPROM image into the simulated boot loader of an atxmega128A3U:
//  - at the control-pipe seam: the program's own time (the client's and the simulation's
//    work; the simulation does not sleep) beside the time the bus and the controller would
//    take, which the simulation counts; the flash part and the EEPROM part apart;
//  - at the USB level, through umockdev: the wall time and the control transfers of the
//    built-in client and of Debian's dfu-programmer (erase, write, read back) for the flash
//    part against the same simulation.
#include "firmware/bootloader/bootloader_client.h"
#include "hex_writer.h"
#include "simulated_bootloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr quint32 kImageBytes = 120 * 1024;
constexpr quint32 kEepromBytes = 2 * 1024;
constexpr int kRuns = 9;
const char *const kTarget = "atxmega128A3U";

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray randomBytes(quint32 size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(seed);
    for (char &b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

double ms(std::chrono::microseconds time)
{
    return double(time.count()) / 1000;
}

struct SeamRun {
    double ownMs = 0;
    int transfers = 0;
    double busMs = 0;
    double deviceMs = 0;
};

// The update at the control-pipe seam, the EEPROM with it when given; the median run.
SeamRun seamRun(const MemoryImage &flash, const MemoryImage *eeprom)
{
    const BootloaderTarget &target = *bootloaderTargetNamed(QString::fromLatin1(kTarget));
    std::vector<double> own;
    SeamRun result;
    for (int run = 0; run < kRuns; ++run) {
        SimulatedBootloader device(target);
        BootloaderClient client(device, target);
        QElapsedTimer timer;
        timer.start();
        client.writeFirmware(flash, eeprom);
        own.push_back(double(timer.nsecsElapsed()) / 1e6);
        result.transfers = device.transfers();
        result.busMs = ms(device.busTime());
        result.deviceMs = ms(device.deviceTime());
    }
    result.ownMs = median(own);
    return result;
}

void benchInterface(const QByteArray &bytes, const QByteArray &eepromBytes)
{
    MemoryImage flash;
    flash.write(0, bytes);
    MemoryImage eeprom;
    eeprom.write(0, eepromBytes);
    const SeamRun flashOnly = seamRun(flash, nullptr);
    const SeamRun both = seamRun(flash, &eeprom);
    const double transferMs = both.busMs + both.deviceMs;
    std::printf("Interface level, 120 KiB + 2 KiB update of the %s (median of %d runs):\n", kTarget,
                kRuns);
    std::printf("  flash part                %5d transfers, bus %.1f ms, controller %.1f ms\n",
                flashOnly.transfers, flashOnly.busMs, flashOnly.deviceMs);
    std::printf("  EEPROM part               %5d transfers, bus %.1f ms, controller %.1f ms\n",
                both.transfers - flashOnly.transfers, both.busMs - flashOnly.busMs,
                both.deviceMs - flashOnly.deviceMs);
    std::printf("  simulated transfer time   %8.1f ms in all\n", transferMs);
    std::printf("  program's own time        %8.3f ms = %.3f %% of the transfer time "
                "(%.3f %% of the bus time alone); goal under 5 %%\n",
                both.ownMs, 100 * both.ownMs / transferMs, 100 * both.ownMs / both.busMs);
}

struct UsbRun {
    double wallMs = 0;
    int transfers = 0;
    double busMs = 0;
    bool ok = false;
};

UsbRun runHost(const QStringList &commands)
{
    const QString bin = QCoreApplication::applicationDirPath();
    QProcess host;
    host.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    host.start(bin + QStringLiteral("/tkmobil-sim-usb-bootloader"),
               QStringList{QLatin1String(kTarget), QStringLiteral("--")} + commands);
    host.waitForFinished(600000);
    UsbRun run;
    run.wallMs = double(timer.nsecsElapsed()) / 1e6;
    const QString output = QString::fromLocal8Bit(host.readAll());
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("(\\d+) transfers, bus ([\\d.]+) ms")).match(output);
    run.transfers = match.captured(1).toInt();
    run.busMs = match.captured(2).toDouble();
    run.ok = host.exitCode() == 0 && match.hasMatch();
    if (!run.ok)
        std::printf("  (failed: %s)\n", qPrintable(output.trimmed()));
    return run;
}

UsbRun medianRun(const QStringList &commands)
{
    std::vector<UsbRun> runs;
    for (int run = 0; run < kRuns; ++run)
        runs.push_back(runHost(commands));
    std::sort(runs.begin(), runs.end(),
              [](const UsbRun &a, const UsbRun &b) { return a.wallMs < b.wallMs; });
    return runs[runs.size() / 2];
}

void printUsbRun(const char *name, const UsbRun &run, double setupMs)
{
    const double work = run.wallMs - setupMs;
    std::printf("  %-26s %8.1f ms wall, %5d transfers, %.3f ms per transfer "
                "(simulated bus time %.1f ms)\n",
                name, work, run.transfers, work / std::max(run.transfers, 1), run.busMs);
}

void benchUsb(const QByteArray &bytes)
{
    QTemporaryDir dir;
    const QString hex = dir.filePath(QStringLiteral("app.hex"));
    QFile file(hex);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(intelHexText({{0, bytes}}));
    file.close();
    const QString bin = QCoreApplication::applicationDirPath();
    const QString dfuTarget = QString::fromLatin1(kTarget).toLower();

    // The testbed's own start and end, measured with a program that does nothing.
    const double setupMs = medianRun({QStringLiteral("true")}).wallMs;
    const UsbRun builtIn = medianRun({bin + QStringLiteral("/tkmobil-bootloader-client"),
                                      QLatin1String(kTarget), QStringLiteral("--flash"), hex});
    const UsbRun external = medianRun(
        {QStringLiteral("dfu-programmer"), dfuTarget, QStringLiteral("erase"), QStringLiteral("--"),
         QStringLiteral("dfu-programmer"), dfuTarget, QStringLiteral("flash"), hex});
    std::printf("USB level through umockdev, the same 120 KiB written and read back (median of "
                "%d runs, testbed set-up of %.1f ms taken off):\n",
                kRuns, setupMs);
    printUsbRun("built-in client (plan)", builtIn, setupMs);
    printUsbRun("dfu-programmer (erase+flash)", external, setupMs);
    std::printf("  control transfers: built-in %d, dfu-programmer %d; goal: no more than "
                "dfu-programmer's\n",
                builtIn.transfers, external.transfers);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray bytes = randomBytes(kImageBytes, 42);
    benchInterface(bytes, randomBytes(kEepromBytes, 43));
    benchUsb(bytes);
    return 0;
}
