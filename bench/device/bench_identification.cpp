// Identifies a simulated receiver over a pty many times and prints what an identification
// costs beyond the waits the protocol asks for, the same with the protocol trace recording,
// and what BusyWait costs the processor.
#include "device/connection.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "diag/protocol_trace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace
{

constexpr int kRuns = 50;
constexpr double kMandatedWaitMs = 50.0; // between "*D" and its reply

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    tksim::DeviceSimulator sim(deRX8);
    QtComPort port;
    port.setPortName(sim.start());
    port.open(); // no connection yet: the identifications below are timed one by one
    ConnectionHooks hooks;
    DeviceConnection connection(port, hooks);

    // The device's replies take wire time that no program can save; the identification
    // line arrives during the mandated wait, the version line after it.
    const auto wire = [](qsizetype bytes) {
        return bytes * 1000.0 / tksim::DeviceSimulator::kWireBytesPerSecond;
    };
    const double wireMs = std::max(0.0, wire(sim.identification().size() + 3) - kMandatedWaitMs) +
                          wire(sim.versionLine().size() + 3);

    struct Figures {
        double wallMs;
        double cpuMs;
    };
    const auto identifications = [&]() -> std::optional<Figures> {
        std::vector<double> times;
        std::vector<double> cpu;
        for (int i = 0; i < kRuns; ++i) {
            const double cpuBefore = threadCpuMs();
            QElapsedTimer clock;
            clock.start();
            connection.identifyOpenedPort();
            times.push_back(clock.nsecsElapsed() / 1e6);
            cpu.push_back(threadCpuMs() - cpuBefore);
            if (connection.deviceKind != deRX8) {
                std::fprintf(stderr, "identification %d failed\n", i);
                return std::nullopt;
            }
        }
        return Figures{median(times), median(cpu)};
    };

    const std::optional<Figures> plain = identifications();
    if (!plain)
        return 1;
    const double identification = plain->wallMs;
    std::printf("identification of a receiver, median of %d: %.2f ms\n", kRuns, identification);
    std::printf("  mandated wait %.1f ms, reply wire time beyond it %.2f ms\n", kMandatedWaitMs,
                wireMs);
    std::printf("  overhead beyond them: %.2f ms (target under 5 ms)\n",
                identification - kMandatedWaitMs - wireMs);
    std::printf("  processor time of one identification, median: %.2f ms\n", plain->cpuMs);

    // The same with the protocol trace recording every frame into its ring and its log.
    QTemporaryDir logs;
    ProtocolTrace trace;
    trace.setLog(std::make_unique<RotatingLog>(logs.filePath(QStringLiteral("Protocol.log"))));
    port.addFrameListener(&trace);
    const std::optional<Figures> traced = identifications();
    port.removeFrameListener(&trace);
    if (!traced)
        return 1;
    std::printf("with the protocol trace recording, median of %d: %.2f ms (%+.2f ms), "
                "processor time %.2f ms (%+.2f ms)\n",
                kRuns, traced->wallMs, traced->wallMs - plain->wallMs, traced->cpuMs,
                traced->cpuMs - plain->cpuMs);

    constexpr std::uint32_t kWaitMs = 2000;
    const double cpuBefore = threadCpuMs();
    QElapsedTimer clock;
    clock.start();
    busyWait(kWaitMs);
    const double wallMs = clock.nsecsElapsed() / 1e6;
    const double cpuMs = threadCpuMs() - cpuBefore;
    std::printf("busyWait(%u): %.2f ms, processor time %.2f ms = %.2f %% of one core "
                "(target under 5 %%)\n",
                kWaitMs, wallMs, cpuMs, 100.0 * cpuMs / wallMs);
    return 0;
}
