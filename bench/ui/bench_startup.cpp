// Start-up time (process start until the main window is shown, offscreen) and peak memory of
// the program, side by side with a minimal Qt Widgets program showing one empty window.
// Runs each probe alternately, prints medians and the program's ratios to the yardstick.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kRuns = 15;

struct Sample {
    double ms = 0;
    long maxrssKib = 0;
};

Sample runProbe(const QString &program, const QTemporaryDir &home)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("TKMOBIL_SHARED_DOCUMENTS", home.filePath("documents"));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray out;
    while (!out.contains('\n') && process.waitForReadyRead(30000))
        out += process.readAllStandardOutput();
    Sample s;
    s.ms = clock.nsecsElapsed() / 1e6;
    const auto match = QRegularExpression("maxrss_kib=(\\d+)").match(QString::fromLatin1(out));
    s.maxrssKib = match.hasMatch() ? match.captured(1).toLong() : -1;
    process.waitForFinished(30000);
    if (s.maxrssKib < 0)
        std::fprintf(stderr, "%s printed nothing: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
    return s;
}

template <typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QDir bin(QCoreApplication::applicationDirPath());
    const QString programProbe = bin.filePath("bench_ui_program_probe");
    const QString minimalProbe = bin.filePath("bench_ui_minimal_probe");
    QTemporaryDir home;

    std::vector<double> programMs, minimalMs;
    std::vector<long> programKib, minimalKib;
    runProbe(programProbe, home); // warm the file cache for both
    runProbe(minimalProbe, home);
    for (int i = 0; i < kRuns; ++i) {
        const Sample p = runProbe(programProbe, home);
        const Sample m = runProbe(minimalProbe, home);
        programMs.push_back(p.ms);
        programKib.push_back(p.maxrssKib);
        minimalMs.push_back(m.ms);
        minimalKib.push_back(m.maxrssKib);
    }
    const double pMs = median(programMs), mMs = median(minimalMs);
    const long pKib = median(programKib), mKib = median(minimalKib);
    std::printf("start-up until the window is shown (offscreen), median of %d runs\n", kRuns);
    std::printf("  %-28s %8.1f ms  %8ld KiB peak\n", "tkmobil main window", pMs, pKib);
    std::printf("  %-28s %8.1f ms  %8ld KiB peak\n", "minimal Qt Widgets window", mMs, mKib);
    std::printf("  ratio (target at most 1.5)   %8.2f x   %8.2f x\n", pMs / mMs,
                double(pKib) / double(mKib));
    return 0;
}
