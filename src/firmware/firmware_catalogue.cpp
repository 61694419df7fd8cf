/*
 * Reads the firmware folder into a sorted list of image names for one device kind, and picks
 * images by the version digits found at fixed positions of their names. newerFirmwareIndex walks
 * that list with a running best that starts at the device's version, while newestImage ignores the
 * device and takes the highest combined version that is a regular file. The information file
 * beside an image (same name, .xxx) is read on demand for the EEPROM minimum and for the news.
 * refill has to run before the index-based queries, because they all read FirmwareFiles. The
 * explicit-flashing setting is cached against the configuration store's revision.
 */
#include "firmware/firmware_catalogue.h"

#include "app/app_settings.h"
#include "app/config_store.h"
#include "app/ini_file.h"
#include "app/tk_error.h"
#include "app/translate.h"
#include "firmware/firmware_log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <optional>

namespace
{

// The two decimal digits at 1-based character position pos of text, or nothing.
std::optional<int> twoDigitsAt(const QString &text, qsizetype pos)
{
    // pos is 1-based, so the pair sits at indices pos-1 and pos, and the text needs pos+1
    // characters. For TX8_V01.35.hex, pos 6 gives 01 and pos 9 gives 35.
    if (text.size() < pos + 1)
        return std::nullopt;
    const QChar high = text.at(pos - 1);
    const QChar low = text.at(pos);
    // isDigit also accepts decimal digits of other scripts; the upper bound keeps only ASCII 0 to
    // 9, so the subtraction below yields 0 to 9.
    if (!high.isDigit() || !low.isDigit() || high.unicode() > '9' || low.unicode() > '9')
        return std::nullopt;
    return (high.unicode() - '0') * 10 + (low.unicode() - '0');
}

QString withSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// Any TkError while loading or reading is logged at debug level and gives an empty value, so
// callers see a broken information file the same way as a missing key.
QString infoFileValue(const QString &imagePath, const QString &section, const QString &key)
{
    try {
        return IniFile::loadIfPresent(changeFileExt(imagePath, QStringLiteral(".xxx")))
            .profileString(section, key);
    } catch (const TkError &e) {
        qCDebug(lcFirmware) << "information file not readable:" << e.message();
        return {};
    }
}

} // namespace

QString changeFileExt(const QString &path, const QString &ext)
{
    // The dot counts only when it lies in the last path component. For a/b.d/TX8 the dot comes
    // before nameStart, so ext is appended. For TX8_V01.35.hex only the last extension is
    // replaced.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot >= nameStart ? path.left(dot) : path) + ext;
}

QString flashingDisplayForm(const QString &fileName)
{
    // With an empty extension the last extension is dropped: TX8_V01.35.hex becomes TX8_V01.35,
    // and from index 4 on that is V01.35.
    return changeFileExt(fileName, QString()).mid(4);
}

QString badgeDisplayForm(const QString &fileName)
{
    // Indices 6 to 9: for TX8_V01.35.hex that is 1.35, without the leading zero of the major.
    return fileName.mid(6, 4);
}

QString newFirmwareTitle(const QString &badgeForm)
{
    return tk::tr("New Firmware V") + badgeForm;
}

QString newFirmwareCaption(const QString &badgeForm)
{
    return newFirmwareTitle(badgeForm) + tk::tr(" available");
}

// The folder gets a trailing slash here, so m_folder + name forms a path everywhere below.
FirmwareCatalogue::FirmwareCatalogue(const ConfigStore &config, const QString &folder)
    : m_config(config), m_folder(withSeparator(folder))
{
}

bool FirmwareCatalogue::listFileNames(const QString &Path, const QString &Mask,
                                      QStringList &FileList)
{
    FileList.clear();
    const QDir dir(withSeparator(Path));
    // Without QDir::CaseSensitive the mask ignores letter case, as the system's matching does.
    FileList =
        dir.entryList({Mask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDir::Unsorted);
    // The listing order decides between images of equal version: sort it the way the usual
    // Windows file systems list names, so the choice does not depend on the file system.
    std::sort(FileList.begin(), FileList.end(), [](const QString &a, const QString &b) {
        // Case-folded order comes first; names equal apart from case fall back to the exact UTF-16
        // comparison, so the order is total and repeatable.
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    // A missing or unreadable folder lists nothing and gives false.
    return !FileList.isEmpty();
}

void FirmwareCatalogue::refill(DeviceKind device)
{
    // The result is ignored: an empty folder leaves FirmwareFiles empty, and the index queries
    // then answer -1.
    listFileNames(m_folder, firmwareMask(device), FirmwareFiles);
}

int FirmwareCatalogue::newerFirmwareIndex(const DeviceVersion &device) const
{
    // Each winner raises the bar for the files after it. Example: a device at 1.30 with files
    // TX8_V01.32 and TX8_V01.35 in that order: 01.32 wins (1 >= 1, 32 > 30), then 01.35 wins (35 >
    // 32), and the result is index 1. A name without digits at positions 6 and 9 is skipped.
    int bestMajor = device.versionMajor;
    int bestMinor = device.versionMinor;
    int result = -1;
    for (qsizetype i = 0; i < FirmwareFiles.size(); ++i) {
        const QString &name = FirmwareFiles.at(i);
        const auto major = twoDigitsAt(name, 6);
        if (!major || *major < bestMajor)
            continue;
        const auto minor = twoDigitsAt(name, 9);
        if (!minor || *minor <= bestMinor)
            continue;
        bestMajor = *major;
        bestMinor = *minor;
        result = int(i);
    }
    return result;
}

QString FirmwareCatalogue::newestImage(DeviceKind device) const
{
    QStringList names;
    listFileNames(m_folder, firmwareMask(device), names);
    QString newest;
    // The version is major*100+minor, so 01.35 is 135 and 02.10 is 210. Starting at -1 lets even
    // 00.00 win the first time; a later file wins only when strictly higher.
    int newestVersion = -1;
    for (const QString &name : names) {
        const auto major = twoDigitsAt(name, 6);
        const auto minor = twoDigitsAt(name, 9);
        // Compared as one version; the first of equal versions stays.
        if (major && minor && *major * 100 + *minor > newestVersion &&
            QFileInfo(m_folder + name).isFile()) {
            newestVersion = *major * 100 + *minor;
            newest = m_folder + name;
        }
    }
    return newest;
}

QString FirmwareCatalogue::imagePath(int index) const
{
    // Out-of-range indices, including -1 from newerFirmwareIndex, give an empty path.
    if (index < 0 || index >= FirmwareFiles.size())
        return {};
    return m_folder + FirmwareFiles.at(index);
}

bool FirmwareCatalogue::flashExplicitSetting() const
{
    // The setting is read again only when the store's revision differs from the one recorded at
    // the last read.
    const std::uint64_t revision = m_config.revision();
    if (revision != m_flashExplicitRevision) {
        m_flashExplicit = readFlashExplicit(m_config);
        m_flashExplicitRevision = revision;
    }
    return m_flashExplicit;
}

bool FirmwareCatalogue::readFlashExplicit(const ConfigStore &config)
{
    return config.readBool(QStringLiteral("Flash_Explicit"), false);
}

bool FirmwareCatalogue::flashEepromSetting() const
{
    return m_config.readBool(QStringLiteral("Flash_EEPROM"), false);
}

QString FirmwareCatalogue::flasherPath() const
{
    return configuredFlasherPath(m_config);
}

QString FirmwareCatalogue::flasherSetting() const
{
    return configuredWriterSetting(m_config);
}

bool FirmwareCatalogue::showFlashMonitor() const
{
    return m_config.readBool(QStringLiteral("Flash_ShowMonitor"), false);
}

bool FirmwareCatalogue::imageNeedsEeprom(const QString &firmwarefilename,
                                         const DeviceVersion &device) const
{
    const QString minFirmware =
        infoFileValue(firmwarefilename, QStringLiteral("eeprom"), QStringLiteral("MinFirmware"));
    // MinFirmware has the form Vmm.nn: position 2 gives the major (V01.30 gives 01) and position 5
    // gives the minor (30). Any other form, or the empty value of a missing file, means no EEPROM.
    const auto minMinor = twoDigitsAt(minFirmware, 5);
    const auto minMajor = twoDigitsAt(minFirmware, 2);
    if (!minMinor || !minMajor)
        return false;
    // Compared as one version: the EEPROM image resets the device's stored settings, so a
    // device already past MinFirmware (V2.10 against V01.30) must keep them.
    const bool belowMinimum = *minMajor > device.versionMajor ||
                              (*minMajor == device.versionMajor && *minMinor > device.versionMinor);
    // Even below the minimum, the answer is false when the .eep file beside the image does not
    // exist.
    return belowMinimum &&
           QFileInfo::exists(changeFileExt(firmwarefilename, QStringLiteral(".eep")));
}

bool FirmwareCatalogue::updateActionEnabled(const DeviceVersion &device, bool portOpen) const
{
    // Explicit flashing needs an open port; a newer image enables the action whether or not the
    // port is open.
    return (flashExplicitSetting() && portOpen) || newerFirmwareIndex(device) >= 0;
}

bool FirmwareCatalogue::refreshAfterIdentification(const DeviceVersion &device)
{
    // The list is refilled first, so the index below refers to the new device kind's images.
    refill(device.deviceKind);
    return flashExplicitSetting() || newerFirmwareIndex(device) >= 0;
}

QString FirmwareCatalogue::newFirmwareBadge(const DeviceVersion &device) const
{
    const int index = newerFirmwareIndex(device);
    return index < 0 ? QString() : newFirmwareCaption(badgeDisplayForm(FirmwareFiles.at(index)));
}

QString FirmwareCatalogue::newsHtml(const DeviceVersion &device, const QString &language) const
{
    const int index = newerFirmwareIndex(device);
    if (index < 0)
        return {};
    // The [info] key is the language code itself; when that key is absent the news window stays
    // empty.
    const QString news = infoFileValue(imagePath(index), QStringLiteral("info"), language);
    if (news.isEmpty())
        return {};
    return tk::tr("<b>Important:</b><br>You have to update <b>all Tarvesk Mobil devices</b> "
                  "(Transmitter, Receiver, Repeater) to the same firmware version!<br><br>") +
           QLatin1Char('\n') + news;
}
