// "tkmobil-cli info" on a simulated receiver, as a whole process from its start to its
// exit, many times; prints what it costs beyond the waits the protocol asks for and the
// wire time of the replies that no program can save.
#include "device_simulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kRuns = 30;
constexpr int kTransmitters = 10;
// After "*D" (identification) and after "*r" (the list, for its count).
constexpr double kIdentificationWaitMs = 50.0;
constexpr double kListWaitMs = 50.0;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double wireMs(qsizetype bytes)
{
    return bytes * 1000.0 / tksim::DeviceSimulator::kWireBytesPerSecond;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tksim::DeviceSimulator sim(deRX8);
    sim.setTransmitterCount(kTransmitters);
    const QString port = sim.start();
    const QString program = QCoreApplication::applicationDirPath() + "/tkmobil-cli";

    // Replies arriving during a wait cost nothing; the version line and whatever of a
    // reply outlasts its wait are the device's time, not the program's.
    const double wire =
        std::max(0.0, wireMs(sim.identification().size() + 3) - kIdentificationWaitMs) +
        wireMs(sim.versionLine().size() + 3) +
        std::max(0.0, wireMs(4 + qsizetype(kTransmitters) * tksim::DeviceSimulator::kRecordSize) -
                          kListWaitMs);

    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QProcess process;
        QElapsedTimer clock;
        clock.start();
        process.start(program, {"info", "--port", port});
        if (!process.waitForFinished(10000) || process.exitCode() != 0) {
            std::fprintf(stderr, "run %d failed: %s\n", i,
                         process.readAllStandardError().constData());
            return 1;
        }
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double total = median(times);
    const double mandated = kIdentificationWaitMs + kListWaitMs;
    std::printf("tkmobil-cli info on a receiver with %d transmitters, whole process, median of "
                "%d: %.2f ms\n",
                kTransmitters, kRuns, total);
    std::printf("  mandated waits %.1f ms (identification %.0f, list %.0f), reply wire time "
                "beyond them %.2f ms\n",
                mandated, kIdentificationWaitMs, kListWaitMs, wire);
    std::printf("  beyond the identification wait: %.2f ms; beyond every wait and the wire: "
                "%.2f ms (target under 30 ms)\n",
                total - kIdentificationWaitMs, total - mandated - wire);
    return 0;
}
