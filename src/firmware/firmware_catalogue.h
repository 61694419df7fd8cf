// The firmware images in the firmware folder: which belong to the connected device, which
// one is newer than the firmware the device reported, whether the EEPROM image has to be
// written with it, when the update is offered, and the firmware news of an image.
//
// An image is named <prefix>_V<mm><sep><nn>.hex (TX8_V01.35.hex); beside it may lie the
// EEPROM image (.eep) and an information file (.xxx, INI: [info] <language>=<news HTML>,
// [eeprom] MinFirmware=Vmm.nn). Version digits are read at fixed character positions of
// the file name, so only the three-character prefixes ever yield a version.
#pragma once

#include "device/device_types.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class ConfigStore;

// What the catalogue needs to know of the connected device.
struct DeviceVersion {
    DeviceKind deviceKind = deNone;
    std::int16_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
};

// path with its extension replaced (or added when the file name has none); ext has its dot.
QString changeFileExt(const QString &path, const QString &ext);
// "V01.35" for TX8_V01.35.hex: the name without extension from its fifth character on.
QString flashingDisplayForm(const QString &fileName);
// "1.35" for TX8_V01.35.hex: characters 7 to 10 of the name.
QString badgeDisplayForm(const QString &fileName);
// "New Firmware V1.35 available", each fixed part translated on its own.
QString newFirmwareCaption(const QString &badgeForm);
// "New Firmware V1.35", the title of the news window.
QString newFirmwareTitle(const QString &badgeForm);

class FirmwareCatalogue
{
public:
    // folder ends with a separator; the catalogue never creates or writes it.
    explicit FirmwareCatalogue(const ConfigStore &config, const QString &folder);

    const QString &folder() const { return m_folder; }

    // Bare names of the images of the current device, sorted by name without regard to case.
    QStringList FirmwareFiles;

    // Empties FileList, then lists the entries of Path matching Mask ("*" any run, case
    // ignored), folders included, sorted by name without regard to case. True when any.
    static bool listFileNames(const QString &Path, const QString &Mask, QStringList &FileList);
    // Refills FirmwareFiles with the images of a device kind.
    void refill(DeviceKind device);
    void clear() { FirmwareFiles.clear(); }

    // Index in FirmwareFiles of the image to flash, or -1. The running best starts at the
    // device's version; a file wins when its major is at least and its minor strictly
    // above the best so far.
    int newerFirmwareIndex(const DeviceVersion &device) const;
    // Folder + name of the image of the highest version for a device kind, whatever the
    // device runs (for a device found in its boot loader); empty when there is none.
    QString newestImage(DeviceKind device) const;
    // Folder + name of FirmwareFiles[index].
    QString imagePath(int index) const;

    // Asked on every idle of the event loop: kept until Config.ini changes.
    bool flashExplicitSetting() const;
    // The setting as Config.ini holds it now, for a window that has no catalogue yet.
    static bool readFlashExplicit(const ConfigStore &config);
    bool flashEepromSetting() const;
    bool showFlashMonitor() const;
    // Config.ini's Flasher: which writer updates the firmware (writer_choice.h).
    QString flasherSetting() const;
    // The dfu-programmer to run (FlasherPath); empty for the system's.
    QString flasherPath() const;

    // True when the image's information file names a MinFirmware above the device's
    // version and the image's .eep file exists.
    bool imageNeedsEeprom(const QString &firmwarefilename, const DeviceVersion &device) const;

    // The idle-time enabled state of "Update Device".
    bool updateActionEnabled(const DeviceVersion &device, bool portOpen) const;
    // After an identification: refills the list for the device and gives the enabled state
    // of "Update Device" (explicit flashing, or a newer image), without looking at the port.
    bool refreshAfterIdentification(const DeviceVersion &device);
    // Badge caption "New Firmware V1.35 available", or empty when no image is newer.
    QString newFirmwareBadge(const DeviceVersion &device) const;
    // The HTML for the news window: the translated notice and the image's news for the
    // language; empty when there is no newer image or no news in that language.
    QString newsHtml(const DeviceVersion &device, const QString &language) const;

private:
    const ConfigStore &m_config;
    mutable std::uint64_t m_flashExplicitRevision = 0; // 0: not read yet
    mutable bool m_flashExplicit = false;
    QString m_folder;
};
