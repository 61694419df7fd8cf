// tkmobil-bootloader-client: the built-in boot-loader client from the command line, so that
// it runs against the simulated boot loader at the USB level the way dfu-programmer does.
//
//   tkmobil-bootloader-client TARGET [--erase] [--flash FILE.hex] [--eeprom FILE.eep] [--start]
//
// The steps run in the order erase, flash (written and verified), EEPROM (written and
// verified), start. Prints the steps and their progress; exits 1 with the error's text.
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
    bool erase = false;
    bool start = false;
    QString flash;
    QString eeprom;
};

std::optional<Options> parse(const QStringList &arguments)
{
    Options options;
    if (arguments.size() < 2)
        return std::nullopt;
    options.target = bootloaderTargetNamed(arguments.at(1));
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        if (word == QLatin1String("--erase"))
            options.erase = true;
        else if (word == QLatin1String("--start"))
            options.start = true;
        else if (word == QLatin1String("--flash") && i + 1 < arguments.size())
            options.flash = arguments.at(++i);
        else if (word == QLatin1String("--eeprom") && i + 1 < arguments.size())
            options.eeprom = arguments.at(++i);
        else
            return std::nullopt;
    }
    if (!options.target)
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
    const std::unique_ptr<LibusbControlPipe> pipe = LibusbControlPipe::open(*options.target);
    BootloaderClient client(*pipe, *options.target, printer());
    if (options.erase)
        client.eraseApplication();
    if (!options.flash.isEmpty()) {
        const MemoryImage image = readIntelHexFile(options.flash);
        client.writeFlash(image);
        client.verifyFlash(image);
    }
    if (!options.eeprom.isEmpty()) {
        const MemoryImage image = readIntelHexFile(options.eeprom);
        client.writeEeprom(image);
        client.verifyEeprom(image);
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
                     "usage: %s TARGET [--erase] [--flash FILE.hex] [--eeprom FILE.eep] "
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
