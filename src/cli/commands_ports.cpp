// ports and watch: the devices present, and their arrivals and removals as the USB
// notifier reports them.
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "device/serial_ports.h"
#include "device/usb_discovery.h"
#include "device/usb_hotplug.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>
#include <atomic>
#include <csignal>

namespace
{

// Set by the signal handler and read by the timer in the event loop. Being atomic, it needs no
// lock between the two.
std::atomic<bool> g_interrupted{false};

void onInterrupt(int)
{
    // The handler only sets the flag. Quitting happens later, in the event loop.
    g_interrupted = true;
}

Json portDocument(const FoundPort &found)
{
    return {
        {"port", found.port.isEmpty() ? Json(nullptr) : Json(jsonText(found.port))},
        {"kind", jsonText(kindKey(found.kind))},
        {"vid", jsonText(QStringLiteral("%1").arg(found.vid, 4, 16, QLatin1Char('0')).toUpper())},
        {"pid", jsonText(QStringLiteral("%1").arg(found.pid, 4, 16, QLatin1Char('0')).toUpper())},
        {"usbPath", found.usbPath.isEmpty() ? Json(nullptr) : Json(jsonText(found.usbPath))}};
}

// One line (or JSON line) per arrival or removal of a known device.
void report(CliContext &cx, const char *event, const QString &eventText, const QString &devicePath)
{
    FoundPort found;
    // The ids come from the "VID_" and "PID_" parts of the device path. Devices of no known kind
    // print nothing.
    found.vid = std::uint16_t(hexValueAfter(QStringLiteral("VID_"), devicePath));
    found.pid = std::uint16_t(hexValueAfter(QStringLiteral("PID_"), devicePath));
    found.kind = usbDeviceKind(found.vid, found.pid);
    if (found.kind == deNone)
        return;
    found.port = cx.finder().usb().comPortName(devicePath);
    const QString time = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    if (cx.out().json()) {
        Json line = portDocument(found);
        line["event"] = event;
        line["time"] = jsonText(time);
        // Each event is written as its own JSON line, not as one document, since watch runs until
        // it is stopped.
        cx.out().data(QByteArray::fromStdString(line.dump() + '\n'));
    } else {
        cx.out().line(QStringLiteral("%1  %2  %3").arg(time, eventText, describe(found)));
    }
}

} // namespace

void runPorts(CliContext &cx)
{
    const QList<FoundPort> found = cx.finder().scan(cx.line().isSet(QStringLiteral("all")));
    if (cx.out().json()) {
        Json list = Json::array();
        for (const FoundPort &port : found)
            list.push_back(portDocument(port));
        cx.out().document({{"ports", list}});
        return;
    }
    // The note appears only in text mode. --json gives an empty "ports" array instead.
    if (found.isEmpty())
        cx.out().note(tk::tr("No Tarvesk Mobil device found."));
    for (const FoundPort &port : found)
        cx.out().line(describe(port));
}

void runWatch(CliContext &cx)
{
    UsbHotplug &usb = cx.finder().usb();
    // The lambdas hold cx by reference. cx stays alive while exec() runs below.
    QObject::connect(&usb, &UsbHotplug::usbArrived, [&cx](QObject *, const QString &path) {
        report(cx, "arrival", tk::tr("arrived"), path);
    });
    QObject::connect(&usb, &UsbHotplug::usbRemoved, [&cx](QObject *, const QString &path) {
        report(cx, "removal", tk::tr("removed"), path);
    });
    // Without udev or the simulated bus no events will arrive, yet watching still starts.
    if (!usb.watchesUdev() && !usb.simBus())
        cx.out().note(tk::tr("The system's device notifications cannot be watched."));
    cx.out().note(tk::tr("Watching for devices; stop with Ctrl+C."));
    // The handlers are set before the event loop starts. The loop is what turns the flag into a
    // quit.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (g_interrupted)
            QCoreApplication::quit();
    });
    // Polled every 100 ms, so Ctrl+C or SIGTERM ends watch within about a tenth of a second.
    poll.start(100);
    // Blocks until quit. The connections and poll stay alive for the whole run.
    QCoreApplication::exec();
}
