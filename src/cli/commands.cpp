#include "cli/commands.h"

#include "app/translate.h"

QList<OptionSpec> globalOptions()
{
    return {
        {QStringLiteral("port"), u'p', tk::tr("PATH"),
         tk::tr("The device's serial port (ttyACM0 or a path). Without it, the one device "
                "plugged in.")},
        {QStringLiteral("json"), {}, {}, tk::tr("Output for programs: one JSON document.")},
        {QStringLiteral("quiet"), u'q', {}, tk::tr("Only errors on standard error.")},
        {QStringLiteral("verbose"), u'v', {},
         tk::tr("Every frame on the wire in hex, with its direction and time.")},
        {QStringLiteral("lang"), {}, QStringLiteral("de|en"),
         tk::tr("Language of the messages; by default that of the environment (LANG).")},
        {QStringLiteral("yes"), u'y', {}, tk::tr("Answer yes to the confirmation of a change.")},
        {QStringLiteral("help"), u'h', {}, tk::tr("Show this help.")},
        {QStringLiteral("version"), {}, {}, tk::tr("Show the program's version.")},
    };
}

QList<CommandSpec> commandTable()
{
    const auto words = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
    return {
        {words("ports"), {}, 0, 0,
         tk::tr("List the serial ports with a known device behind them."),
         {{QStringLiteral("all"), {}, {}, tk::tr("List every serial port.")}},
         false, runPorts},
        {words("info"), {}, 0, 0,
         tk::tr("Identify the device: kind, identification, firmware, infrared code or list "
                "size."),
         {}, false, runInfo},
        {words("ir get"), {}, 0, 0, tk::tr("Show the transmitter's infrared code."), {}, false,
         runIrGet},
        {words("ir set"), QStringLiteral("[1-4]"), 0, 1,
         tk::tr("Set the transmitter's infrared code (1 to 4), or switch it off with --disable."),
         {{QStringLiteral("disable"), {}, {}, tk::tr("Switch the infrared receiver off.")}},
         true, runIrSet},
        {words("clock set"), {}, 0, 0,
         tk::tr("Set the receiver's clock from the computer's clock or from --time."),
         {{QStringLiteral("time"), {}, QStringLiteral("ISO-8601"),
           tk::tr("The time to set instead of now, such as 2026-03-29T02:30:00.")}},
         true, runClockSet},
        {words("reset"), {}, 0, 0, tk::tr("Reset the device's settings (pairings remain)."), {},
         true, runReset},
        {words("list get"), {}, 0, 0,
         tk::tr("Read the receiver's list and write it as a list file (standard output "
                "without -o)."),
         {{QStringLiteral("output"), u'o', tk::tr("FILE"), tk::tr("The list file to write.")}},
         false, runListGet},
        {words("list put"), tk::tr("FILE"), 1, 1,
         tk::tr("Write a list file to the receiver, after a backup of its list."),
         {{QStringLiteral("dry-run"), {}, {},
           tk::tr("Only check the file and show what would change.")}},
         true, runListPut},
        {words("list copy"), {}, 0, 0,
         tk::tr("Copy the list of the receiver on --port to the receiver on --to, after a "
                "backup of the latter's list."),
         {{QStringLiteral("to"), {}, tk::tr("PATH"), tk::tr("The receiver to copy to.")}},
         true, runListCopy},
        {words("firmware list"), {}, 0, 0,
         tk::tr("Show the firmware images, and which one the device plugged in would get."), {},
         false, runFirmwareList},
        {words("firmware update"), {}, 0, 0,
         tk::tr("Update the device's firmware with the image the catalogue chooses, or with "
                "--image."),
         {{QStringLiteral("image"), {}, tk::tr("FILE"),
           tk::tr("The firmware image to write instead (Intel HEX).")},
          {QStringLiteral("eeprom"), {}, {},
           tk::tr("Write the EEPROM image beside the --image file (.eep) as well.")}},
         true, runFirmwareUpdate},
        {words("firmware recover"), {}, 0, 0,
         tk::tr("Finish the update of a device waiting in its boot loader."),
         {{QStringLiteral("kind"), {}, QStringLiteral("receiver|transmitter|repeater"),
           tk::tr("The kind of device; by default the kind of the last update.")},
          {QStringLiteral("image"), {}, tk::tr("FILE"),
           tk::tr("The firmware image to write; by default the newest for the kind.")}},
         true, runFirmwareRecover},
        {words("doctor"), {}, 0, 0,
         tk::tr("Check why a device does not connect: for --port, or for every device plugged "
                "in."),
         {}, false, runDoctor},
        {words("support-report"), {}, 0, 0,
         tk::tr("Save the support information for an e-mail (by default in the current folder)."),
         {{QStringLiteral("output"), u'o', tk::tr("FILE"),
           tk::tr("The file to write; - for standard output.")}},
         false, runSupportReport},
        {words("watch"), {}, 0, 0,
         tk::tr("Print a line for every arrival and removal of a known device, until "
                "interrupted."),
         {}, false, runWatch},
    };
}
