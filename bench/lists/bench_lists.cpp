// Figures of the transmitter lists: reading a full receiver list from the simulator, what
// the read-back adds to writing one, and saving and loading a list file of 100 000
// entries, beside Python's json module loading the same file.
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "lists/list_file.h"
#include "lists/list_transfer.h"
#include "lists/receiver_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

// Both the read and the verified write check for exactly this many transmitters.
constexpr int kFullList = 255;
constexpr int kFileEntries = 100'000;
constexpr int kRuns = 5;

// Takes the values by copy so the caller's vector stays unsorted. With kRuns = 5 it returns the
// third of the five sorted values.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void benchReceiverRead()
{
    tksim::DeviceSimulator sim(deRX8);
    sim.setTransmitterCount(kFullList);
    QtComPort port;
    port.setPortName(sim.start());
    port.open();
    // The lambda supplies the device kind that the list is read for, fixed to the kind the
    // simulator plays.
    ReceiverList list(port, [] { return deRX8; });

    // The reply's bytes at wire speed; the 50 ms wait runs while they arrive.
    const int replyBytes = 4 + kFullList * tksim::DeviceSimulator::kRecordSize;
    const double wireMs = 1000.0 * replyBytes / tksim::DeviceSimulator::kWireBytesPerSecond;

    std::vector<double> totals;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        const ListReadResult result = list.readList();
        totals.push_back(timer.nsecsElapsed() / 1e6);
        // A failed or short read prints a message and ends this benchmark without figures.
        if (result != ListReadResult::Read || list.transmitters.count() != kFullList) {
            std::printf("read failed\n");
            return;
        }
    }
    const double total = median(totals);
    std::printf("Receiver list of %d entries from the simulator (median of %d):\n", kFullList,
                kRuns);
    std::printf("  total %.1f ms; wire time of the %d reply bytes %.1f ms (the 50 ms wait "
                "overlaps it)\n",
                total, replyBytes, wireMs);
    // The 50 ms wait overlaps the arrival of the reply, so only the wire time is subtracted, not
    // the wait as well.
    std::printf("  overhead beyond the wire time %.1f ms\n", total - wireMs);
}

// What reading a written list back adds to a write of a full list: about one list read
// (4 + 255 x 33 bytes at 11 520 bytes/s, 0.73 s), and no more.
void benchVerifiedWrite()
{
    tksim::DeviceSimulator sim(deRX8);
    sim.setTransmitterCount(kFullList);
    QtComPort port;
    port.setPortName(sim.start());
    port.open();
    ReceiverList list(port, [] { return deRX8; });
    // This first read fills list.transmitters with the simulator's full list, which every run then
    // writes back.
    if (list.readList() != ListReadResult::Read)
        return;

    const int writeBytes = 4 + kFullList * tksim::DeviceSimulator::kRecordSize;
    std::vector<double> writes;
    std::vector<double> lags;
    std::vector<double> verified;
    std::vector<double> reads;
    for (int run = 0; run < kRuns; ++run) {
        // Clearing here makes waitForReceived count only this run's bytes, not those of earlier
        // runs.
        sim.clearReceived();
        QElapsedTimer timer;
        timer.start();
        // Sends without reading back. writeList below writes and reads back, so the difference of
        // their medians is what the read-back costs.
        const ListSendResult sent = sendReceiverList(port, list.transmitters);
        writes.push_back(timer.nsecsElapsed() / 1e6);
        // How long the simulator, pacing its reads, still takes the write in.
        timer.restart();
        // Waits at most 5 s. The time taken is printed last, as the simulator's lag behind the
        // program.
        sim.waitForReceived(writeBytes, 5000);
        lags.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        const ListSendResult checked = list.writeList();
        verified.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        // A plain read timed on its own, so the read-back can be set against one list read.
        const ListReadResult read = list.readList();
        reads.push_back(timer.nsecsElapsed() / 1e6);
        if (sent != ListSendResult::Sent || checked != ListSendResult::Sent ||
            read != ListReadResult::Read) {
            std::printf("verified write failed: write %d, verified write %d, read %d\n", int(sent),
                        int(checked), int(read));
            return;
        }
    }
    const int replyBytes = 4 + kFullList * tksim::DeviceSimulator::kRecordSize;
    const double wireMs = 1000.0 * replyBytes / tksim::DeviceSimulator::kWireBytesPerSecond;
    // Subtracting the median read from this value gives what the read-back costs beyond a single
    // read.
    const double added = median(verified) - median(writes);
    std::printf("Write of %d entries with its read-back (median of %d):\n", kFullList, kRuns);
    std::printf("  write alone %.1f ms, write and read-back %.1f ms: the read-back adds %.1f ms\n",
                median(writes), median(verified), added);
    std::printf("  one list read %.1f ms; wire time of a list %.1f ms; added beyond a read "
                "%.1f ms,\n  of which the simulator still takes the write in %.1f ms after the "
                "program's wait\n",
                median(reads), wireMs, added - median(reads), median(lags));
}

// Each id carries i big-endian in bytes 6 to 9, e.g. i = 300 gives id[9] = 0x2C and id[8] = 0x01.
// The name literal is split after the escape because a hex escape would otherwise absorb the
// following "c". The escape puts a byte above 0x7f into every name.
TransmitterList makeList(int count)
{
    TransmitterList list;
    for (int i = 0; i < count; ++i) {
        TransmitterId id{};
        for (int b = 0; b < 4; ++b)
            id[9 - b] = std::uint8_t(i >> (8 * b));
        list.append(makeTransmitter(serialNumFromBytes(id), "K\xfc"
                                                            "che " +
                                                                QByteArray::number(i)));
    }
    return list;
}

// Converts the second field of /proc/self/statm, the resident pages, to KiB. For example, 5000
// pages with 4096-byte pages give 5000 × 4 = 20000. Returns 0 when the file cannot be opened or
// parsed.
long residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Adds user and system time of the whole process, each converted from seconds and microseconds to
// milliseconds.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 +
           usage.ru_stime.tv_sec * 1e3 + usage.ru_stime.tv_usec / 1e3;
}

// Runs `phase` in a child process: its wall and processor time (the machine may be busy),
// and its peak memory above what the child held when the phase began.
void measure(const char *what, const std::function<void()> &phase)
{
    // The child writes its formatted line into the pipe, and the parent prints it.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        const long before = residentKiB();
        const double cpuBefore = cpuMs();
        QElapsedTimer timer;
        timer.start();
        phase();
        const double ms = timer.nsecsElapsed() / 1e6;
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        char line[200];
        const int n = std::snprintf(
            line, sizeof line, "  %-6s %7.1f ms (processor %7.1f ms), peak memory %6.1f MB\n", what,
            ms, cpuMs() - cpuBefore, (usage.ru_maxrss - before) / 1024.0);
        [[maybe_unused]] auto written = write(pipeFds[1], line, size_t(n));
        // _exit skips stdio flushing, so output still buffered from before the fork is not printed
        // a second time. This is why the callers flush stdout before measure.
        _exit(0);
    }
    close(pipeFds[1]);
    char line[200] = {};
    // Reads at most 199 bytes into a zeroed buffer, so the line stays terminated.
    [[maybe_unused]] auto got = read(pipeFds[0], line, sizeof line - 1);
    close(pipeFds[0]);
    // Reaps the child so that no zombie remains.
    waitpid(child, nullptr, 0);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void benchListFiles()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("list.json");
    std::printf("List file of %d entries:\n", kFileEntries);
    std::fflush(stdout);
    {
        // The block ends the list's life before the load. Its size is the growth in resident
        // memory around its creation.
        const long before = residentKiB();
        const TransmitterList list = makeList(kFileEntries);
        std::printf("  the list itself holds %.1f MB\n", (residentKiB() - before) / 1024.0);
        std::fflush(stdout);
        // The file the child saves stays on disk for the load below.
        measure("save", [&] { writeJson(list, path, "Tarvesk Mobil Rarevavuzuve"); });
    }
    // Decimal megabytes here, unlike the 1024-based figures elsewhere.
    std::printf("  file size %.1f MB\n", QFileInfo(path).size() / 1e6);
    measure("load", [&] {
        TransmitterList loaded;
        readJson(loaded, path);
        if (loaded.count() != kFileEntries)
            std::printf("load failed\n");
    });

    // Python's json module on the same file, as a reference.
    static const char kPythonLoad[] = R"(
import json, resource, sys, time
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
t, c = time.perf_counter(), time.process_time()
with open(sys.argv[1], encoding='cp1252') as f:
    d = json.load(f)
ms, cpu = (time.perf_counter() - t) * 1000, (time.process_time() - c) * 1000
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - base
print('  python %7.1f ms (processor %7.1f ms), peak memory %6.1f MB, %d entries'
      % (ms, cpu, peak / 1024, len(d['Transmitters'])))
)";
    // The script runs through -c, with the path as sys.argv[1]. Its stderr also goes to stdout, so
    // an error shows up among the figures.
    QProcess python;
    python.start("python3", {"-c", kPythonLoad, path});
    python.waitForFinished(60'000);
    std::fputs(python.readAllStandardOutput().constData(), stdout);
    std::fputs(python.readAllStandardError().constData(), stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Silences every category under tk, so the program's messages do not mix with the printed
    // figures.
    QLoggingCategory::setFilterRules(QStringLiteral("tk.*=false"));
    benchReceiverRead();
    benchVerifiedWrite();
    benchListFiles();
    return 0;
}
