// tkmobil-bootloader-client: the built-in boot-loader client from the command line, so that
// it runs against the simulated boot loader at the USB level the way dfu-programmer does.
//
//   tkmobil-bootloader-client TARGET [--usb-path PATH] [--flash FILE.hex [--eeprom FILE.eep]]
//                             [--start]
//
// --flash runs the update's write plan (the EEPROM within it when given), --start starts
// the application. Prints the steps and their progress; exits 1 with the error's text.
#include "firmware/bootloader/bootloader_client.h"
#include "firmware/bootloader/libusb_control_pipe.h"
#include "firmware/intel_hex.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace
{

struct Options {
    const BootloaderTarget *target = nullptr;
    bool start = false;
    QString flash;
    QString eeprom;
    QString usbPath;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    if (arguments.size() < 2)
        return std::nullopt;
    options.target = bootloaderTargetNamed(arguments.at(1));
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (word == QLatin1String("--start"))
            options.start = true;
        else if (word == QLatin1String("--flash") && i + 1 < arguments.size())
            options.flash = arguments.at(++i);
        else if (word == QLatin1String("--eeprom") && i + 1 < arguments.size())
            options.eeprom = arguments.at(++i);
        else if (word == QLatin1String("--usb-path") && i + 1 < arguments.size())
            options.usbPath = arguments.at(++i);
        else
            return std::nullopt;
    }
    if (!options.target || (!options.eeprom.isEmpty() && options.flash.isEmpty()))
        return std::nullopt;
    return options;
}

BootloaderProgress printer()
{
    return {[](BootloaderStep step) { std::printf("%s\n", qPrintable(bootloaderStepText(step))); },
            [](qint64 done, qint64 total) {
                if (done == total)
                    std::printf("  %lld of %lld bytes\n", static_cast<long long>(done),
                                static_cast<long long>(total));
            }};
}

void run(const Options &options)
{
    const std::unique_ptr<LibusbControlPipe> pipe =
        LibusbControlPipe::open(*options.target, options.usbPath);
    BootloaderClient client(*pipe, *options.target, printer());
    if (!options.flash.isEmpty()) {
        const MemoryImage flash = readIntelHexFile(options.flash);
        std::optional<MemoryImage> eeprom;
        if (!options.eeprom.isEmpty())
            eeprom = readIntelHexFile(options.eeprom);
        client.writeFirmware(flash, eeprom ? &*eeprom : nullptr);
    }
    if (options.start)
        client.startApplication();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> options = parse(app.arguments());
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s TARGET [--usb-path PATH] [--flash FILE.hex [--eeprom FILE.eep]] "
                     "[--start]\n",
                     argv[0]);
        return 2;
    }
    try {
        run(*options);
    } catch (const TkError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
