/*
 * Turns the given, chosen or offered image into a FlashPlan before the device is touched, and
 * checks that plan against a boot loader target. planUpdate picks the image and planForImage
 * decides on the EEPROM image beside it. largestTargetFor and fitProblem let the images be checked
 * against the biggest boot loader the device might bring, and planText words the write order for
 * the log.
 */
#include "firmware/flash_plan.h"

#include "app/folders.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/bootloader/bootloader_client.h"
#include "firmware/bootloader_recovery.h"
#include "firmware/intel_hex.h"

#include <QFileInfo>

FlashPlan planForImage(const FirmwareCatalogue &catalogue, const QString &image,
                       const DeviceVersion &device, const std::optional<GivenImage> &given)
{
    FlashPlan p;
    p.device = device;
    p.image = image;
    // The EEPROM path is always filled in beside the image, even when it will not be written.
    p.eeprom = changeFileExt(p.image, QStringLiteral(".eep"));
    // A given image's own flag replaces the configured choice; the configured EEPROM choice counts
    // only while explicit flashing is on.
    const bool eepromChosen =
        given ? given->eeprom : catalogue.flashExplicitSetting() && catalogue.flashEepromSetting();
    // The catalogue's MinFirmware rule adds the EEPROM even when it was not chosen; a chosen but
    // missing .eep is simply not written.
    p.writeEeprom = (eepromChosen && QFileInfo::exists(p.eeprom)) ||
                    catalogue.imageNeedsEeprom(p.image, device);
    return p;
}

std::optional<FlashPlan> planUpdate(const FirmwareCatalogue &catalogue, const DeviceVersion &device,
                                    const std::optional<GivenImage> &given,
                                    const QString &chosenImage)
{
    if (given)
        return planForImage(catalogue, given->path, device, given);
    if (catalogue.flashExplicitSetting()) {
        if (chosenImage.isEmpty())
            throw TkError(tk::tr("No firmware file was selected. The device was not sent "
                                 "into its boot loader."));
        // Only the chosen file's name is kept and joined to the firmware folder: choosing
        // /tmp/TX8_V01.35.hex plans the file of that name in the catalogue's folder.
        return planForImage(catalogue, catalogue.folder() + QFileInfo(chosenImage).fileName(),
                            device, given);
    }
    const int index = catalogue.newerFirmwareIndex(device);
    // No newer image is not an error: the caller gets an empty plan.
    if (index < 0)
        return std::nullopt;
    return planForImage(catalogue, catalogue.imagePath(index), device, given);
}

const BootloaderTarget *largestTargetFor(DeviceKind kind, Microcontroller controller)
{
    // The search starts from the identified controller's target; each ATxmega candidate that can
    // sit in a device of this kind replaces it when it has more application bytes.
    const BootloaderTarget *largest = bootloaderTargetNamed(controllerTargetName(controller));
    for (const Microcontroller candidate : {atxmega64A3U, atxmega128A3U}) {
        const BootloaderTarget *target = bootloaderTargetNamed(controllerTargetName(candidate));
        if (kindsForController(candidate).contains(kind) &&
            (!largest || target->applicationBytes > largest->applicationBytes))
            largest = target;
    }
    return largest;
}

QString fitProblem(const BootloaderTarget &target, const FlashPlan &plan)
{
    const MemoryImage flash = readIntelHexFile(plan.image);
    std::optional<MemoryImage> eeprom;
    // The EEPROM image is read only when the plan writes it; otherwise only the flash image is
    // checked.
    if (plan.writeEeprom)
        eeprom = readIntelHexFile(plan.eeprom);
    return imageFitProblem(target, flash, eeprom ? &*eeprom : nullptr);
}

QString planText(bool eeprom, bool cutSafe)
{
    // Without cut safety each part is its own flasher run, in the order application, EEPROM,
    // start.
    if (!cutSafe)
        return eeprom ? QStringLiteral("application, EEPROM, start (one flasher run each)")
                      : QStringLiteral("application, start (one flasher run each)");
    // The first page is blanked first and written last, so until the last write the boot loader
    // keeps the device.
    return QStringLiteral("first flash page blank; the other pages, read back; ") +
           (eeprom ? QStringLiteral("the EEPROM, read back; ") : QString()) +
           QStringLiteral("the first page, read back; start");
}
