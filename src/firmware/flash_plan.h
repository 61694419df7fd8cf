// What an update writes, decided before the device is touched: the image (H), the EEPROM
// image beside it (E, name.eep) and whether E is written, from the image the user gave or
// chose or the newer one the catalogue offers; and the checks of the images against the
// largest boot loader the device can bring, so that an image that cannot fit is refused
// while the device still runs its application.
#pragma once

#include "device/device_types.h"
#include "firmware/firmware_catalogue.h"

#include <QString>
#include <optional>

struct BootloaderTarget;

struct FlashPlan {
    DeviceVersion device;
    Microcontroller controller = nocontroller; // the boot loader's, once it has arrived
    QString image;                             // H
    QString eeprom;                            // E
    bool writeEeprom = false;
    QString busPath; // the boot loader's, once it has arrived
};

// An image named on the command line, with whether its EEPROM image is written.
struct GivenImage {
    QString path;
    bool eeprom = false;
};

// The plan for image: E beside it, written when chosen (the given image's flag, or the
// configured explicit flashing with EEPROM) and present, or when the catalogue says that
// the image needs it.
FlashPlan planForImage(const FirmwareCatalogue &catalogue, const QString &image,
                       const DeviceVersion &device, const std::optional<GivenImage> &given);
// The plan for the device: the given image, else with explicit flashing the chosen one
// (TkError when none was chosen), else the catalogue's newer image; empty when there is none.
std::optional<FlashPlan> planUpdate(const FirmwareCatalogue &catalogue, const DeviceVersion &device,
                                    const std::optional<GivenImage> &given,
                                    const QString &chosenImage);

// The largest boot loader a device of this kind, identified with controller, can bring: a
// repeater's may be either. nullptr when none is known.
const BootloaderTarget *largestTargetFor(DeviceKind kind, Microcontroller controller);
// Why the plan's images do not fit target, or empty. Throws TkError for an image that is
// no Intel HEX file.
QString fitProblem(const BootloaderTarget &target, const FlashPlan &plan);
// The order of the writes, for the update log.
QString planText(bool eeprom, bool cutSafe);
