// A soak of the program: random devices plugged in and pulled out again on the simulated
// USB bus, against the program's windows as it creates them (offscreen, in this process;
// each simulator runs on its own thread and is gone after its cycle). A device is pulled
// during its identification, during the list read (receivers) or when idle; one in ten
// is silent. Prints the process's resident memory, heap in use and open descriptors at
// the start, every 100 cycles and at the end, with what the protocol trace holds; how many
// cycles read a list; the longest time the event loop was blocked; the descriptors open at
// the end by kind; and what the measured growth consists of.
//
//   bench_soak [cycles] [seed]     (default 500 cycles)
#include "bus_client.h"
#include "control_usb_device.h"
#include "device/sim_bus_server.h"
#include "device_simulator.h"
#include "ui/application.h"
#include "ui/device_arrival.h"
#include "ui/diagnostics.h"
#include "ui/main_window.h"
#include "ui/program_windows.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>
#include <unistd.h>

namespace
{

constexpr int kTimeoutMs = 20000;

class SilentDialogs : public DialogService
{
public:
    int showMessage(MessageKind, const QString &, int, MessagePlacement) override { return mbOK; }
};

// Runs the event loop until done or the time is up.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void pause(int ms)
{
    QElapsedTimer waited;
    waited.start();
    waitUntil([&] { return waited.elapsed() >= ms; }, ms + 1000);
}

// A figure of /proc/self/status in MB: VmRSS, RssAnon (heap, stacks), RssFile (mapped
// program and library pages).
double statusMb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double heapInUseMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// "socket", "pipe", "anon_inode:[eventfd]", or the file's path.
QMap<QString, int> descriptorKinds()
{
    QMap<QString, int> kinds;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QByteArray link = QFile::encodeName(fds.filePath(fd));
        char target[512] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        if (n <= 0)
            continue; // the listing's own descriptor, closed by now
        QString kind = QString::fromLocal8Bit(target, n);
        kind.replace(QRegularExpression(QStringLiteral("\\[\\d+\\]$")), QString());
        ++kinds[kind];
    }
    return kinds;
}

int descriptorCount()
{
    int count = 0;
    for (const int n : descriptorKinds())
        count += n;
    return count;
}

// The figures of one report.
struct Figures {
    double rss = 0;
    double files = 0;
    double heap = 0;
    int traceEntries = 0;
    double traceMb = 0; // the frames' bytes and the ring's own entries
};

Figures measure(const ProtocolTrace &trace)
{
    Figures f{statusMb("VmRSS"), statusMb("RssFile"), heapInUseMb()};
    const QList<TraceEntry> entries = trace.entries();
    f.traceEntries = int(entries.size());
    qint64 bytes = 0;
    for (const TraceEntry &entry : entries)
        bytes += qint64(sizeof(TraceEntry)) + entry.bytes.capacity();
    f.traceMb = double(bytes) / (1024.0 * 1024.0);
    return f;
}

Figures report(const char *when, int cycle, double longestBlockMs, const ProtocolTrace &trace)
{
    const Figures f = measure(trace);
    std::printf("%-6s cycle %4d  RSS %6.2f MB (anonymous %5.2f, files %5.2f)  heap in use %5.2f "
                "MB  fds %3d  longest block %6.1f ms  trace %4d entries %4.2f MB\n",
                when, cycle, f.rss, statusMb("RssAnon"), f.files, f.heap, descriptorCount(),
                longestBlockMs, f.traceEntries, f.traceMb);
    std::fflush(stdout);
    return f;
}

// What the figures say: the growth of the first 100 cycles, of the rest, and how much of
// each the protocol trace's ring holds (it keeps the newest entries, up to its capacity).
// A heap profile (heaptrack, 60 against 260 cycles) names the rest: in the first cycles the
// font, glyph and shaping caches of texts drawn for the first time, the icons rendered for
// the device pages, the pages translated when first shown and the list the window shows
// (about 1 MB together, each once); after them only the trace's frames and its ring grow.
void explain(const Figures &start, const Figures &after100, const Figures &end, int cycles)
{
    std::printf("explanation, measured:\n");
    std::printf("  first 100 cycles: RSS %+.2f MB: %+.2f MB pages of the program and its libraries "
                "used for the first time (files), %+.2f MB heap in use, of which the protocol "
                "trace %+.2f MB (%d entries)\n",
                after100.rss - start.rss, after100.files - start.files, after100.heap - start.heap,
                after100.traceMb - start.traceMb, after100.traceEntries);
    std::printf("  after that: heap in use %+.2f MB, of which the protocol trace %+.2f MB (%d of "
                "its %d entries)\n",
                end.heap - after100.heap, end.traceMb - after100.traceMb, end.traceEntries,
                ProtocolTrace::kDefaultCapacity);
    const double entriesPerCycle = double(end.traceEntries) / cycles;
    if (end.traceEntries < ProtocolTrace::kDefaultCapacity && entriesPerCycle > 0)
        std::printf("  the trace's ring fills at about cycle %.0f (%.1f entries a cycle), near "
                    "%.2f MB; then it stays\n",
                    ProtocolTrace::kDefaultCapacity / entriesPerCycle, entriesPerCycle,
                    end.traceMb * ProtocolTrace::kDefaultCapacity / end.traceEntries);
    else
        std::printf("  the trace's ring is full: it stays at this size\n");
}

// The longest gap between two ticks of a fast timer: how long the event loop was away.
class BlockMeter : public QObject
{
public:
    BlockMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            if (m_last >= 0)
                longestMs = std::max(longestMs, double(now - m_last) / 1e6 - kTickMs);
            m_last = now;
        });
        m_clock.start();
        m_timer.start(kTickMs);
    }
    double longestMs = 0;

private:
    static constexpr int kTickMs = 2;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
};

enum class PullAt { Identification, ListRead, Idle };

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TkApplication app(argc, argv);
    const int cycles = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const unsigned seed = argc > 2 ? unsigned(std::atoi(argv[2])) : 16u;
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.info=false\n*.debug=false\n*.warning=false"));

    QTemporaryDir dir;
    const QString busPath = dir.filePath(QStringLiteral("bus"));
    qputenv("TKMOBIL_SHARED_DOCUMENTS", dir.path().toLocal8Bit());
    qputenv(SimBusServer::kEnvironmentVariable, busPath.toLocal8Bit());
    SilentDialogs dialogs;
    app.setErrorReport([](const QString &) {});
    MainWindow form(
        MainWindowSetup{dir.filePath(QStringLiteral("Config.ini")), dir.path(), &dialogs, nullptr});
    ProgramWindows windows(form);
    form.arrival()
        .startupTimer.stop(); // no start-up search and no update check: only arrivals connect
    form.show();
    pause(1000);

    const QMap<QString, int> kindsAtStart = descriptorKinds();
    BlockMeter meter;
    const Figures atStart = report("start", 0, 0, form.diagnostics().trace());
    Figures after100 = atStart;

    std::mt19937 random(seed);
    const DeviceKind kinds[] = {deTX8, deRX8, deRepeater8};
    int listReads = 0;
    int listReadsCut = 0;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        const DeviceKind kind = kinds[random() % 3];
        const bool silent = random() % 10 == 0;
        PullAt pullAt = PullAt(random() % 3);
        if (pullAt == PullAt::ListRead && (kind != deRX8 || silent))
            pullAt = PullAt::Idle;

        tksim::DeviceSimulator device(kind);
        device.setVersionLine("0122");
        if (kind == deRX8)
            device.setTransmitterCount(int(random() % 200));
        if (silent)
            device.setFault(tksim::kAnyCommand, {tksim::Fault::Silent});
        device.start();
        auto *bus = new tksim::BusClient(busPath);
        tksim::UsbDevicePlayer player(device, bus);
        player.announce();

        const auto received = [&device](const char *frame) {
            return device.received().contains(frame);
        };
        switch (pullAt) {
        case PullAt::Identification:
            waitUntil([&] { return received("*D"); });
            pause(int(random() % (silent ? 3000 : 40)));
            break;
        case PullAt::ListRead:
            waitUntil([&] { return received("*r"); });
            pause(int(random() % 200));
            break;
        case PullAt::Idle:
            waitUntil([&] { return received("*V"); });
            pause(silent ? 7000 : 600);
            break;
        }
        if (received("*r")) {
            ++listReads;
            if (pullAt == PullAt::ListRead)
                ++listReadsCut;
        }
        // Pulled out: the line goes, then the bus client with its announcement.
        device.stop();
        delete bus;
        waitUntil([&] { return !form.port().connected(); });
        pause(900); // the removal's own wait
        if (cycle % 100 == 0 && cycle != cycles) {
            const Figures f = report("", cycle, meter.longestMs, form.diagnostics().trace());
            if (cycle == 100)
                after100 = f;
        }
    }
    const Figures atEnd = report("end", cycles, meter.longestMs, form.diagnostics().trace());
    if (cycles >= 100)
        explain(atStart, cycles == 100 ? atEnd : after100, atEnd, cycles);
    std::printf("cycles that read a list: %d (%d of them pulled out during the read)\n", listReads,
                listReadsCut);

    std::printf("descriptors at the start and at the end, with no device present:\n");
    const QMap<QString, int> kindsAtEnd = descriptorKinds();
    QStringList all = kindsAtStart.keys() + kindsAtEnd.keys();
    all.removeDuplicates();
    all.sort();
    for (const QString &kind : all)
        std::printf("  %3d %3d  %s\n", kindsAtStart.value(kind), kindsAtEnd.value(kind),
                    qPrintable(kind));
    // The rest (event dispatcher's eventfds and pipes, the bus's sockets) is open from the
    // start, and with no device present nothing else stays.
    if (kindsAtEnd.value(logsFolder() + QLatin1String(ProtocolTrace::kLogFileName)) >
        kindsAtStart.value(logsFolder() + QLatin1String(ProtocolTrace::kLogFileName)))
        std::printf("  %s: the protocol trace's log, opened at the first frame and kept open\n",
                    ProtocolTrace::kLogFileName);
    return 0;
}
