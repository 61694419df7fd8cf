// Time from a receiver's arrival on the simulated USB bus (its "add" line) to the receiver
// page shown in the main window, offscreen, over a number of plug-ins; and what it takes
// beyond the waits the arrival must make (500 ms for the port to appear, 100 ms before the
// port opens, 50 ms before the identification is read).
//
//   bench_usb_arrival [runs]     (default 10)
#include "bus_client.h"
#include "device/sim_bus_server.h"
#include "device/usb_hotplug.h"
#include "device_simulator.h"
#include "ui/device_arrival.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLoggingCategory>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>

namespace
{

constexpr double kMandatedWaitsMs = 500 + 100 + 50;
constexpr int kTimeoutMs = 10000;

class SilentDialogs : public DialogService
{
public:
    int showMessage(MessageKind, const QString &, int, MessagePlacement) override { return mbOK; }
};

// Notes when a widget is shown.
class ShowClock : public QObject
{
public:
    ShowClock(QWidget *widget, const QElapsedTimer &clock) : m_clock(clock)
    {
        widget->installEventFilter(this);
    }
    qint64 shownAtNs = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show && shownAtNs < 0)
            shownAtNs = m_clock.nsecsElapsed();
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Figures {
    double min, median, mean, max;
};

Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    return {values.front(), values[values.size() / 2], sum / double(values.size()), values.back()};
}

void print(const char *what, const Figures &f)
{
    std::printf("%-44s min %7.1f  median %7.1f  mean %7.1f  max %7.1f ms\n", what, f.min, f.median,
                f.mean, f.max);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false\n*.debug=false"));

    QTemporaryDir dir;
    const QString busPath = dir.filePath(QStringLiteral("bus"));
    qputenv("TKMOBIL_SHARED_DOCUMENTS", dir.path().toLocal8Bit());
    qputenv(SimBusServer::kEnvironmentVariable, busPath.toLocal8Bit());
    SilentDialogs dialogs;
    MainWindow form(
        MainWindowSetup{dir.filePath(QStringLiteral("Config.ini")), dir.path(), &dialogs, nullptr});
    qunsetenv(SimBusServer::kEnvironmentVariable);
    // Only the arrivals connect here.
    form.arrival().startupTimer.stop();
    form.show();

    QElapsedTimer clock;
    clock.start();
    ShowClock pageShown(form.findChild<QWidget *>(QStringLiteral("receiverPage")), clock);
    auto *usb = form.arrival().findChild<UsbHotplug *>();
    // Connected after the window's handler, so it runs once that has returned.
    qint64 handledAtNs = -1;
    QObject::connect(usb, &UsbHotplug::usbArrived, &form,
                     [&] { handledAtNs = clock.nsecsElapsed(); });

    tksim::DeviceSimulator receiver(deRX8);
    const QString port = receiver.start();
    tksim::BusClient bus(busPath);
    if (!waitUntil([&] { return bus.isConnected(); })) {
        std::fprintf(stderr, "the simulated bus did not answer\n");
        return 1;
    }

    std::vector<double> toPage, overhead, afterPage;
    for (int run = 0; run < runs; ++run) {
        pageShown.shownAtNs = -1;
        handledAtNs = -1;
        const qint64 plugged = clock.nsecsElapsed();
        bus.add(0x1F26, 0x8003, port);
        if (!waitUntil([&] { return handledAtNs >= 0; }) || pageShown.shownAtNs < 0) {
            std::fprintf(stderr, "run %d: the receiver page was not shown\n", run + 1);
            return 1;
        }
        const double ms = double(pageShown.shownAtNs - plugged) / 1e6;
        toPage.push_back(ms);
        overhead.push_back(ms - kMandatedWaitsMs);
        afterPage.push_back(double(handledAtNs - pageShown.shownAtNs) / 1e6);

        bus.remove(0x1F26, 0x8003, port);
        if (!waitUntil([&] { return !form.port().connected(); })) {
            std::fprintf(stderr, "run %d: the removal did not close the port\n", run + 1);
            return 1;
        }
    }

    std::printf("receiver arrival to its page, %d runs (offscreen, simulated bus)\n", runs);
    std::printf("each run, arrival to page (ms):");
    for (double ms : toPage)
        std::printf(" %.0f", ms);
    std::printf("\n");
    print("arrival to receiver page shown", figuresOf(toPage));
    print("  beyond the 650 ms of mandated waits", figuresOf(overhead));
    print("page shown to arrival handler returned", figuresOf(afterPage));
    return 0;
}
