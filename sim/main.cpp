// tkmobil-sim: plays one device on a pseudo-terminal until it is killed. Prints the
// port path on stdout (one line) so a script or test can point the program at it.
#include "control_usb_device.h"
#include "device_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

namespace
{

[[noreturn]] void usageError(const char *message)
{
    std::fprintf(stderr, "tkmobil-sim: %s\n", message);
    std::exit(2);
}

struct Options {
    DeviceKind kind = deRX8;
    QByteArray version;
    QByteArray identification;
    int transmitters = -1;
    int storesWrongly = -1;
};

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription("Plays a transmitter, receiver or repeater on a pty.");
    parser.addHelpOption();
    parser.addOptions({
        {"kind", "Device kind: rx, tx or rp.", "kind", "rx"},
        {"version", "Version line the device reports, e.g. 0122.", "line"},
        {"id", "Identification text.", "text"},
        {"transmitters", "Number of paired transmitters (receiver).", "count"},
        {"bus", "Announce the device on the program's simulated USB bus at this socket path.",
         "path"},
        {"bootloader-delay", "Milliseconds from \"*U\" to the boot loader's arrival.", "ms",
         "1000"},
        {"in-bootloader", "Start in the boot loader, without a valid application (as after a "
                          "power cut during a firmware update)."},
        {"bootloader-time-scale",
         "How much of a real boot loader's time each of its requests takes (0: none, 1: as "
         "long as the device's).",
         "factor", "0"},
        {"stores-wrongly",
         "Receiver: store byte N of every list written altered (0 is the first "
         "record's first byte), as a failing memory would.",
         "N"},
    });
}

Options readOptions(QCommandLineParser &parser)
{
    Options options;
    const QString kind = parser.value("kind").toLower();
    if (kind == "tx")
        options.kind = deTX8;
    else if (kind == "rp")
        options.kind = deRepeater8;
    else if (kind != "rx")
        usageError("--kind must be rx, tx or rp");
    options.version = parser.value("version").toLatin1();
    options.identification = parser.value("id").toLatin1();
    if (parser.isSet("transmitters")) {
        bool ok = false;
        options.transmitters = parser.value("transmitters").toInt(&ok);
        if (!ok || options.transmitters < 0 || options.transmitters > 255)
            usageError("--transmitters must be 0 to 255");
    }
    if (parser.isSet("stores-wrongly")) {
        bool ok = false;
        options.storesWrongly = parser.value("stores-wrongly").toInt(&ok);
        if (!ok || options.storesWrongly < 0)
            usageError("--stores-wrongly must be a byte offset, 0 or more");
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("tkmobil-sim");
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    const Options options = readOptions(parser);

    tksim::DeviceSimulator simulator(options.kind);
    if (!options.version.isEmpty())
        simulator.setVersionLine(options.version);
    if (!options.identification.isEmpty())
        simulator.setIdentification(options.identification);
    if (options.transmitters >= 0)
        simulator.setTransmitterCount(options.transmitters);
    if (options.storesWrongly >= 0)
        simulator.setFault('s', {tksim::Fault::StoresWrongly, options.storesWrongly});

    std::printf("%s\n", qPrintable(simulator.start()));
    std::fflush(stdout);
    tksim::UsbDevicePlayer::play(
        simulator, parser.value("bus"), parser.value("bootloader-delay").toInt(), &app,
        parser.isSet("in-bootloader"), parser.value("bootloader-time-scale").toDouble());
    return app.exec();
}
