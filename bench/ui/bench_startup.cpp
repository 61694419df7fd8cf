// Start-up time (process start until the main window is shown, offscreen) and peak memory of
// the program, side by side with a plain Qt Widgets program showing a window with a label, a
// combo box and a button.
// Runs each probe alternately, prints medians, the program's ratios to the yardstick, and
// where the time goes: the median of each step of each start, as the probes measured them.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace
{

// The clock the probes print their moments in.
long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Each round starts the program, then the plain window; the machine's load drifts less
// within a round than across the run, so the round's own ratio is the steadier figure.
constexpr int kRuns = 31;

struct Sample {
    double ms = 0;
    long maxrssKib = 0;
    // Step name and its duration in ms, in the order of the start.
    std::vector<std::pair<QString, double>> steps;
};

// "main:123,application:456,..." as durations from the moment the process was started.
std::vector<std::pair<QString, double>> stepsOf(const QString &phases, long long startedNs)
{
    std::vector<std::pair<QString, double>> steps;
    long long previous = startedNs;
    for (const QString &mark : phases.split(',', Qt::SkipEmptyParts)) {
        const qsizetype colon = mark.lastIndexOf(':');
        const long long at = mark.mid(colon + 1).toLongLong();
        const QString name = mark.left(colon);
        steps.emplace_back(name == "main" ? QStringLiteral("process start, libraries") : name,
                           (at - previous) / 1e6);
        previous = at;
    }
    return steps;
}

Sample runProbe(const QString &program, const QTemporaryDir &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("TKMOBIL_SHARED_DOCUMENTS", home.filePath("documents"));
    process.setProcessEnvironment(env);
    const long long started = monotonicNs();
    process.start(program, {});
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    Sample s;
    s.ms = (monotonicNs() - started) / 1e6; // until the line, where the probe printed none
    process.waitForFinished(30000);
    out += process.readAllStandardOutput();
    const QString text = QString::fromLatin1(out);
    const auto rss = QRegularExpression("maxrss_kib=(\\d+)").match(text);
    s.maxrssKib = rss.hasMatch() ? rss.captured(1).toLong() : -1;
    const auto phases = QRegularExpression("phases=([^\\r\\n]+)").match(text);
    if (phases.hasMatch()) {
        s.steps = stepsOf(phases.captured(1), started);
        // Until the first frame: what the program does after it is no part of its start.
        s.ms = 0;
        for (const auto &step : s.steps)
            s.ms += step.second;
    }
    if (s.maxrssKib < 0)
        std::fprintf(stderr, "%s printed nothing: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
    return s;
}

template <typename T> T median(std::vector<T> v)
{
    if (v.empty())
        return T(-1);
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Step name -> its durations over the runs; the order of the first run.
struct Steps {
    std::vector<QString> order;
    std::map<QString, std::vector<double>> durations;

    void add(const Sample &s)
    {
        for (const auto &[name, ms] : s.steps) {
            if (!durations.count(name))
                order.push_back(name);
            durations[name].push_back(ms);
        }
    }
    double medianOf(const QString &name) const
    {
        const auto it = durations.find(name);
        return it == durations.end() ? -1 : median(it->second);
    }
};

void printSteps(const Steps &program, const Steps &minimal)
{
    std::printf("where the time goes (median ms of each step)   %10s %10s\n", "tkmobil", "minimal");
    std::vector<QString> names = program.order;
    for (const QString &name : minimal.order)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    for (const QString &name : names) {
        const double p = program.medianOf(name), m = minimal.medianOf(name);
        std::printf("  %-44s", qPrintable(name));
        p < 0 ? std::printf(" %10s", "-") : std::printf(" %10.1f", p);
        m < 0 ? std::printf(" %10s\n", "-") : std::printf(" %10.1f\n", m);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString programProbe = bin.filePath("bench_ui_program_probe");
    const QString minimalProbe = bin.filePath("bench_ui_minimal_probe");
    QTemporaryDir home;

    std::vector<double> programMs, minimalMs, roundRatios;
    std::vector<long> programKib, minimalKib;
    Steps programSteps, minimalSteps;
    runProbe(programProbe, home); // warm the file cache for both
    runProbe(minimalProbe, home);
    for (int i = 0; i < kRuns; ++i) {
        const Sample p = runProbe(programProbe, home);
        const Sample m = runProbe(minimalProbe, home);
        programMs.push_back(p.ms);
        programKib.push_back(p.maxrssKib);
        programSteps.add(p);
        minimalMs.push_back(m.ms);
        minimalKib.push_back(m.maxrssKib);
        minimalSteps.add(m);
        roundRatios.push_back(p.ms / m.ms);
    }
    const double pMs = median(programMs), mMs = median(minimalMs);
    const long pKib = median(programKib), mKib = median(minimalKib);
    std::printf("start-up until the window is shown (offscreen), median of %d runs\n", kRuns);
    std::printf("  %-28s %8.1f ms  %8ld KiB peak\n", "tkmobil main window", pMs, pKib);
    std::printf("  %-28s %8.1f ms  %8ld KiB peak\n", "Qt window with text", mMs, mKib);
    std::printf("  ratio (targets 1.5 and 1.15) %8.3f x   %8.3f x\n", pMs / mMs,
                double(pKib) / double(mKib));
    std::printf("  ratio within a round, median %8.3f x\n", median(roundRatios));
    printSteps(programSteps, minimalSteps);
    return 0;
}
