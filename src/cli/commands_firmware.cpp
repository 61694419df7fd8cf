// firmware list: the catalogue the flashing window uses, per device kind, and the image
// the device plugged in would get. firmware update and firmware recover: the window's
// flashing sequence (firmware_run.h).
#include "app/config_store.h"
#include "app/folders.h"
#include "app/translate.h"
#include "cli/cli_context.h"
#include "cli/cli_failure.h"
#include "cli/cli_output.h"
#include "cli/commands.h"
#include "cli/device_session.h"
#include "cli/firmware_run.h"
#include "device/serial_ports.h"
#include "device/usb_device_info.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/firmware_catalogue.h"
#include "firmware/update_log.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace
{

// Builds the firmware list entry for one catalogue image: its file name, its version as
// badgeDisplayForm renders it, and whether a file with the same base name and the ".eep" or ".xxx"
// extension lies beside it, reported as "eeprom" and "news". index must be a valid position in
// FirmwareFiles, since at() is used.
Json imageDocument(const FirmwareCatalogue &catalogue, int index)
{
    // The full path is used only to look for the sibling files. The document itself carries the
    // bare file name.
    const QString path = catalogue.imagePath(index);
    return {{"file", jsonText(catalogue.FirmwareFiles.at(index))},
            {"version", jsonText(badgeDisplayForm(catalogue.FirmwareFiles.at(index)))},
            {"eeprom", QFileInfo::exists(changeFileExt(path, QStringLiteral(".eep")))},
            {"news", QFileInfo::exists(changeFileExt(path, QStringLiteral(".xxx")))}};
}

QString imageLine(const Json &image)
{
    // The text line is rendered from the JSON entry, not from the catalogue, so the text and
    // --json outputs of firmware list show the same file, version and flags.
    QString line =
        QStringLiteral("  %1  %2")
            .arg(QString::fromStdString(image["file"]), QString::fromStdString(image["version"]));
    // The two flags only append suffixes. An image with neither shows just its file name and
    // version.
    if (image["eeprom"])
        line += QStringLiteral("  ") + tk::tr("with EEPROM image");
    if (image["news"])
        line += QStringLiteral("  ") + tk::tr("with news");
    return line;
}

// The device whose image is to be chosen: the one on --port, else the one plugged in; none
// when nothing (or more than one) is plugged in.
std::unique_ptr<DeviceSession> deviceIfAny(CliContext &cx)
{
    // With --port the user named a device, so any failure, NoDevice included, reaches the caller
    // and stops the command.
    if (cx.line().isSet(QStringLiteral("port")))
        return cx.openDevice();
    // Without --port, the absence of a single plugged-in device is not an error for a listing. The
    // failure is traced and the list goes on without its device part. Any other failure code is
    // rethrown unchanged.
    try {
        return cx.openDevice();
    } catch (const CliFailure &failure) {
        if (failure.code() != ExitCode::NoDevice)
            throw;
        cx.out().trace(failure.message());
        return nullptr;
    }
}

QString noNewerImageText(const DeviceSession &session)
{
    // arg() fills the placeholders by number, lowest first, so the arguments come in the order %1
    // kind name, %2 port, %3 firmware version, not in the order they appear in the sentence.
    return tk::tr("No image is newer than the firmware %3 of the %1 on %2.")
        .arg(kindName(session.device()), session.portName(), session.firmwareVersion());
}

// "--image -": the image read from standard input into a file in a temporary folder, which
// scratch keeps for the run. That input cannot also answer the question before the update,
// and it has no EEPROM image beside it.
QString imageFromStandardInput(const CommandLine &line, bool eeprom,
                               std::optional<QTemporaryDir> &scratch)
{
    // Checked before anything is read, so a refused combination consumes no input.
    if (eeprom)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("--eeprom needs the firmware image as a file, with its EEPROM "
                                "image (.eep) beside it, not standard input."));
    // Checked before reading, because a confirmation prompt would have to read the same standard
    // input that the image comes from.
    if (!line.isSet(QStringLiteral("yes")))
        throw CliFailure(ExitCode::Refused,
                         tk::tr("--image - reads the image from standard input, which then "
                                "cannot confirm the update: give --yes."));
    // Reads all of standard input at once. The "-" given to readInput names that stream.
    const QByteArray bytes = readInput(QStringLiteral("-"));
    // emplace makes the temporary folder inside the caller's optional, so the folder and the file
    // in it last as long as the caller's scratch, through the update. A local QTemporaryDir would
    // remove them on return.
    const QTemporaryDir &folder = scratch.emplace();
    QFile file(folder.filePath(QStringLiteral("standard-input.hex")));
    // The folder's validity is checked first, so the message gives the folder's error when the
    // folder could not be made and the file's error otherwise. A short write or a failed flush
    // also counts as a failure.
    if (!folder.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(bytes) != bytes.size() || !file.flush())
        throw CliFailure(ExitCode::DeviceError,
                         tk::tr("The firmware image from standard input cannot be kept in a "
                                "temporary file: %1")
                             .arg(folder.isValid() ? file.errorString() : folder.errorString()));
    // The path stays usable after this function returns, because scratch keeps the folder alive.
    return file.fileName();
}

// The image of --image (with its EEPROM image when eeprom), as an absolute path; refused
// when a file is missing. Whether it is valid Intel HEX the update checks before "*U".
QString givenImage(const CommandLine &line, bool eeprom, std::optional<QTemporaryDir> &scratch)
{
    // A value that names a standard stream takes the standard-input path. Every other value is
    // treated as a file name.
    if (isStandardStream(line.value(QStringLiteral("image"))))
        return imageFromStandardInput(line, eeprom, scratch);
    const QFileInfo image(line.value(QStringLiteral("image")));
    // isFile refuses a folder as well as a missing path.
    if (!image.isFile())
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The firmware image %1 does not exist.").arg(image.filePath()));
    // Made absolute so the path stays right whatever the current folder is later.
    QString path = image.absoluteFilePath();
    // The EEPROM image is found by swapping the extension. For example, firmware.hex needs
    // firmware.eep in the same folder.
    if (eeprom && !QFileInfo(changeFileExt(path, QStringLiteral(".eep"))).isFile())
        throw CliFailure(ExitCode::Refused,
                         tk::tr("--eeprom needs the EEPROM image %1 beside the firmware image.")
                             .arg(changeFileExt(path, QStringLiteral(".eep"))));
    return path;
}

// --kind as a device kind; deNone when not given.
DeviceKind kindFromArguments(const CommandLine &line)
{
    // Without --kind, deNone leaves the choice of kind to recoveryKind.
    if (!line.isSet(QStringLiteral("kind")))
        return deNone;
    // Only these three kinds are accepted. The value must equal kindKey exactly (QString
    // comparison is case-sensitive), and anything else is a usage error.
    for (const DeviceKind kind : {deRX8, deTX8, deRepeater8}) {
        if (kindKey(kind) == line.value(QStringLiteral("kind")))
            return kind;
    }
    throw CliFailure(ExitCode::Usage,
                     tk::tr("--kind takes receiver, transmitter or repeater, not \"%1\".")
                         .arg(line.value(QStringLiteral("kind"))));
}

// One device found in its boot loader: the controller read from its USB product id, and its place
// on the bus.
struct WaitingBootloader {
    Microcontroller controller = nocontroller;
    QString busPath; // empty when the bus does not tell it
};

QString describeBootloader(const WaitingBootloader &waiting)
{
    // Without a bus path only the controller's target name is shown, so two waiting devices with
    // the same controller are then described alike.
    return waiting.busPath.isEmpty()
               ? controllerTargetName(waiting.controller)
               : tk::tr("%1 at USB port %2")
                     .arg(controllerTargetName(waiting.controller), waiting.busPath);
}

// The user's pick among several boot loaders, asked on the terminal.
WaitingBootloader askWhichBootloader(const QList<WaitingBootloader> &waiting)
{
    // The prompt lists each device numbered from 1. It is written to standard error and flushed,
    // so it appears before the read below blocks.
    QString prompt = tk::tr("%1 devices are waiting in their boot loader:").arg(waiting.size());
    for (qsizetype i = 0; i < waiting.size(); ++i)
        prompt += QStringLiteral("\n  %1  %2").arg(i + 1).arg(describeBootloader(waiting.at(i)));
    prompt += u'\n' + tk::tr("Which one is to be finished? [1-%1] ").arg(waiting.size());
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    QTextStream in(stdin);
    bool ok = false;
    // The number is 1-based, as shown in the prompt. For example, with three devices the answer
    // "2" picks waiting.at(1). A non-number, an empty line or an out-of-range number cancels
    // before anything is written.
    const int chosen = in.readLine().trimmed().toInt(&ok);
    if (!ok || chosen < 1 || chosen > waiting.size())
        throw CliFailure(ExitCode::Refused, tk::tr("Cancelled. No device was changed."));
    return waiting.at(chosen - 1);
}

// The device waiting in its boot loader that recover is to write: the one at --usb-path,
// the only one, or, of several, the one the user picks on the terminal. Without a terminal
// several are refused: writing the wrong one cannot be undone.
WaitingBootloader waitingBootloader(CliContext &cx)
{
    QList<WaitingBootloader> waiting;
    // Each present boot loader's path carries its product id after "PID_". Paths whose id maps to
    // no controller are left out.
    for (const QString &path : PortSources::of(&cx.finder().usb()).presentBootloaders()) {
        const Microcontroller controller =
            bootloaderController(hexValueAfter(QStringLiteral("PID_"), path));
        if (controller != nocontroller)
            waiting.append({controller, usbBusPathOf(path)});
    }
    // Checked before --usb-path, so an empty bus gives the general message rather than the
    // per-port one.
    if (waiting.isEmpty())
        throw CliFailure(ExitCode::NoDevice, tk::tr("No device is waiting in its boot loader."));
    const QString wanted = cx.line().value(QStringLiteral("usb-path"));
    // --usb-path must equal a bus path exactly. A device whose bus path is empty cannot be chosen
    // this way.
    if (!wanted.isEmpty()) {
        for (const WaitingBootloader &one : waiting) {
            if (one.busPath == wanted)
                return one;
        }
        throw CliFailure(
            ExitCode::NoDevice,
            tk::tr("No device is waiting in its boot loader at USB port %1.").arg(wanted));
    }
    // A single waiting device is taken without asking, even without a terminal. The confirmation
    // asked later still names it.
    if (waiting.size() == 1)
        return waiting.first();
    // The question is asked only when a person can answer it: no --yes, and standard input is a
    // terminal.
    if (!cx.line().isSet(QStringLiteral("yes")) && ::isatty(STDIN_FILENO))
        return askWhichBootloader(waiting);
    // Otherwise the failure lists every waiting device, so the user can find the one to name.
    QStringList paths;
    for (const WaitingBootloader &one : waiting)
        paths << describeBootloader(one);
    throw CliFailure(ExitCode::NoDevice,
                     tk::tr("%1 devices are waiting in their boot loader (%2). Name the one to "
                            "finish with --usb-path.")
                         .arg(waiting.size())
                         .arg(paths.join(QStringLiteral(", "))));
}

// The kind to write: the one given. On a terminal, where the user confirms what is
// written, the kind of the last update log may stand in when it fits; a script must say.
// A boot loader's controller fits two kinds.
DeviceKind recoveryKind(const CliContext &cx, DeviceKind given, Microcontroller controller,
                        const std::optional<DeviceVersion> &last)
{
    const QList<DeviceKind> kinds = kindsForController(controller);
    // A given --kind that is not among the controller's kinds is refused before anything is
    // written.
    if (given != deNone && !kinds.contains(given))
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The device in the boot loader is a %1 or a %2, not a %3.")
                             .arg(kindName(kinds.at(0)), kindName(kinds.at(1)), kindName(given)));
    if (given != deNone)
        return given;
    // With --yes, or without a terminal, no person sees what is written, so the logged kind is not
    // used and the command stops unless --kind was given.
    const bool confirmedOnTerminal =
        !cx.line().isSet(QStringLiteral("yes")) && ::isatty(STDIN_FILENO);
    // The last log stands in only when its kind is one of the controller's kinds and a log exists
    // at all.
    if (confirmedOnTerminal && last && kinds.contains(last->deviceKind))
        return last->deviceKind;
    throw CliFailure(ExitCode::Refused,
                     tk::tr("The device in the boot loader may be a %1 or a %2. Say which with "
                            "--kind %3 or --kind %4.")
                         .arg(kindName(kinds.at(0)), kindName(kinds.at(1)), kindKey(kinds.at(0)),
                              kindKey(kinds.at(1))));
}

} // namespace

void runFirmwareUpdate(CliContext &cx)
{
    const bool eeprom = cx.line().isSet(QStringLiteral("eeprom"));
    const bool imageGiven = cx.line().isSet(QStringLiteral("image"));
    // --eeprom without --image is refused before any file or port is touched.
    if (eeprom && !imageGiven)
        throw CliFailure(ExitCode::Refused,
                         tk::tr("--eeprom goes with --image. The image the catalogue chooses "
                                "brings its EEPROM image when it needs one."));
    // Declared here so that an image read from standard input stays on disk until run.update has
    // written it.
    std::optional<QTemporaryDir> scratch;
    // The given image is checked (it exists, with its .eep when asked for) before the device is
    // opened, so a bad argument stops the command without touching the port.
    QString image = imageGiven ? givenImage(cx.line(), eeprom, scratch) : QString();
    // Comes before openDevice, so whatever it refuses is refused before the port is opened.
    cx.requireConfirmable();
    const auto session = cx.openDevice();
    FirmwareRun run(cx, *session, cx.finder().usb());
    // prepare() runs even when an image is given. Its result chooses the branch only when no image
    // was given.
    const FlashingSequence::Preparation preparation = run.sequence().prepare();
    if (imageGiven) {
        // A given image replaces the catalogue's choice, even when prepare found nothing newer.
        run.sequence().setGivenImage(image, eeprom);
    } else if (preparation == FlashingSequence::Preparation::ChooseImage) {
        // ChooseImage means the configuration asks for explicit flashing. Without --image there is
        // nothing to flash, so the command refuses.
        throw CliFailure(ExitCode::Refused,
                         tk::tr("Config.ini asks for the firmware image to be chosen (explicit "
                                "flashing): give it with --image."));
    } else if (preparation == FlashingSequence::Preparation::Idle) {
        // Nothing newer: reported as outcome "up-to-date", and the command ends without asking or
        // writing.
        if (cx.out().json())
            cx.out().document({{"outcome", "up-to-date"},
                               {"port", jsonText(session->portName())},
                               {"kind", jsonText(kindKey(session->device()))},
                               {"previousVersion", jsonText(session->firmwareVersion())}});
        else
            cx.out().note(noNewerImageText(*session));
        return;
    } else {
        // For any other preparation result, the catalogue's index of the image newer than the
        // device's firmware is turned into a full path.
        image = run.catalogue().imagePath(run.catalogue().newerFirmwareIndex(run.device()));
    }
    // The prompt names only the image's file name, not its folder. For standard input that name is
    // "standard-input.hex".
    cx.confirmOrStop(tk::tr("Update the %1 on %2 (firmware %3) with %4? Keep it connected until "
                            "the update has ended.")
                         .arg(kindName(session->device()), session->portName(),
                              session->firmwareVersion(), QFileInfo(image).fileName()));
    // Runs only after confirmation. image is an absolute path, inside scratch when it was read
    // from standard input.
    run.update(image);
}

void runFirmwareRecover(CliContext &cx)
{
    // --kind is parsed first, so a bad value is a usage error before any image or device is looked
    // at.
    const DeviceKind given = kindFromArguments(cx.line());
    std::optional<QTemporaryDir> scratch;
    // Recover passes eeprom as false, so only the firmware image itself is checked here.
    QString image = cx.line().isSet(QStringLiteral("image")) ? givenImage(cx.line(), false, scratch)
                                                             : QString();
    cx.requireConfirmable();
    // Comes after requireConfirmable, and may itself ask on the terminal which device to finish.
    const WaitingBootloader waiting = waitingBootloader(cx);
    const Microcontroller controller = waiting.controller;
    // The most recent update log, if any, may supply the kind and the firmware version the device
    // ran.
    const std::optional<DeviceVersion> last = lastUpdatedDevice(updateLogsFolder());
    const DeviceKind kind = recoveryKind(cx, given, controller, last);
    // What the device ran before counts (for the EEPROM) only when it was of this kind.
    const DeviceVersion lastKnown =
        last && last->deviceKind == kind ? *last : DeviceVersion{kind, 0, 0};
    // The port comes with the device once it runs again.
    DeviceSession session(QString(), cx, cx.out());
    FirmwareRun run(cx, session, cx.finder().usb());
    // Without --image, the catalogue's newest image for the kind is used. An empty result means
    // the folder holds none.
    if (image.isEmpty())
        image = run.catalogue().newestImage(kind);
    if (image.isEmpty())
        throw CliFailure(ExitCode::Refused,
                         tk::tr("The firmware folder %1 holds no image for a %2.")
                             .arg(run.catalogue().folder(), kindName(kind)));
    cx.confirmOrStop(
        tk::tr("Finish the update of the %1 waiting in its boot loader (%2) with %3? "
               "Keep it connected until the update has ended.")
            .arg(kindName(kind), describeBootloader(waiting), QFileInfo(image).fileName()));
    // waiting.busPath may be empty when the bus does not report one.
    run.recover(kind, image, controller, lastKnown, waiting.busPath);
}

void runFirmwareList(CliContext &cx)
{
    // Builds its own catalogue from the configuration and the firmware updates folder, so this
    // part needs no device.
    const ConfigStore config;
    FirmwareCatalogue catalogue(config, firmwareUpdatesFolder());
    Json images = Json::object();
    QStringList lines{tk::tr("Firmware folder: %1").arg(catalogue.folder())};
    // refill replaces FirmwareFiles with the images of one kind, so each kind's entries must be
    // read before the next refill.
    for (DeviceKind kind : {deTX8, deRX8, deRepeater8}) {
        catalogue.refill(kind);
        Json list = Json::array();
        lines << kindName(kind) + u':';
        // The JSON entry is made first and the text line is rendered from it, which keeps both
        // outputs in step.
        for (int i = 0; i < catalogue.FirmwareFiles.size(); ++i) {
            list.push_back(imageDocument(catalogue, i));
            lines << imageLine(list.back());
        }
        // A kind with no images still gets its heading, and an empty array under its key.
        if (catalogue.FirmwareFiles.isEmpty())
            lines << QStringLiteral("  ") + tk::tr("no image");
        images[jsonText(kindKey(kind))] = list;
    }
    Json doc{{"folder", jsonText(catalogue.folder())}, {"images", images}};

    // deviceIfAny returns null when, without --port, no single device is plugged in. The document
    // then has no "device" member.
    if (const auto session = deviceIfAny(cx)) {
        const DeviceVersion version{session->device(), session->connection().versionMajor,
                                    session->connection().versionMinor};
        // Refilled for the device's kind, since FirmwareFiles still holds the repeater images from
        // the last pass of the loop.
        catalogue.refill(version.deviceKind);
        // A negative index means no image is newer than the device's version. "update" is then
        // JSON null, and the text uses noNewerImageText.
        const int chosen = catalogue.newerFirmwareIndex(version);
        const QString file = chosen >= 0 ? catalogue.FirmwareFiles.at(chosen) : QString();
        doc["device"] = {{"port", jsonText(session->portName())},
                         {"kind", jsonText(kindKey(version.deviceKind))},
                         {"firmware", jsonText(session->firmwareVersion())},
                         {"update", chosen >= 0 ? Json(jsonText(file)) : Json(nullptr)}};
        lines << (chosen >= 0 ? tk::tr("The %1 on %2 (firmware %3) would get %4.")
                                    .arg(kindName(version.deviceKind), session->portName(),
                                         session->firmwareVersion(), file)
                              : noNewerImageText(*session));
    }
    // Everything is gathered before the output is chosen, so --json prints one document and text
    // mode prints one block.
    if (cx.out().json())
        cx.out().document(doc);
    else
        cx.out().line(lines.join(u'\n'));
}
