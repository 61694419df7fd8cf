/*
 * Tests FirmwareCatalogue against a real firmware folder. Each test puts files there, calls refill
 * for one device kind to rebuild FirmwareFiles, and then asks for the newer image, whether the
 * EEPROM is due, the news, the badge or the update decision for a DeviceVersion. The parameterised
 * cases fix how version numbers are compared and which names are listed. Configuration flags are
 * read through the shared m_config, including values written by another ConfigStore on the same
 * file.
 */
#include "firmware/firmware_catalogue.h"

#include "firmware_fixture.h"

#include <QDir>

namespace
{

// The member is initialised after the fixture base, so m_config and m_folder exist when the
// catalogue is built.
class CatalogueTest : public FirmwareFolderTest
{
protected:
    FirmwareCatalogue m_catalogue{m_config, m_folder};
};

struct UpdateCase {
    const char *scenario;
    DeviceVersion device;
    QStringList files;  // created in the folder, in this order
    QStringList listed; // FirmwareFiles after the refill
    QString expected;   // name newerFirmwareIndex picks, empty for -1
};

class FindNewUpdateTest : public CatalogueTest, public ::testing::WithParamInterface<UpdateCase>
{
};

// The listing is checked first because newerFirmwareIndex returns a position in FirmwareFiles,
// which the last check turns back into a name.
TEST_P(FindNewUpdateTest, PicksTheExpectedImage)
{
    const UpdateCase &c = GetParam();
    for (const QString &name : c.files)
        put(name);
    m_catalogue.refill(c.device.deviceKind);
    EXPECT_EQ(m_catalogue.FirmwareFiles, c.listed);
    const int index = m_catalogue.newerFirmwareIndex(c.device);
    // A negative index becomes an empty QString, which matches the empty expected name of the
    // cases with no newer image.
    EXPECT_EQ(index < 0 ? QString() : m_catalogue.FirmwareFiles.at(index), c.expected);
}

// Traced for device 1.34: 1.35 and 1.40 both have a higher minor and 1.40 wins, while 2.00 is
// passed over because 00 is below 34. TX8_V1.5.hex does not match the V0 mask and is not listed.
// Lists are sorted by name without regard to case and leave out .eep and .xxx files. Boot loader
// and deNone devices are still given a listing but never a pick.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindNewUpdateTest,
    ::testing::Values(
        UpdateCase{"RunningBestTakesTheHighestMinor",
                   {deTX8, 1, 34},
                   {"TX8_V01.35.hex", "TX8_V01.40.hex", "TX8_V02.00.hex"},
                   {"TX8_V01.35.hex", "TX8_V01.40.hex", "TX8_V02.00.hex"},
                   "TX8_V01.40.hex"},
        UpdateCase{"EqualIsNotNewer", {deTX8, 1, 34}, {"TX8_V01.34.hex"}, {"TX8_V01.34.hex"}, ""},
        UpdateCase{"HigherMajorWithLowerMinorIsNotNewer",
                   {deTX8, 1, 40},
                   {"TX8_V02.05.hex"},
                   {"TX8_V02.05.hex"},
                   ""},
        UpdateCase{"UnidentifiedVersionTakesAnyNewer",
                   {deTX8, 0, 0},
                   {"TX8_V00.01.hex"},
                   {"TX8_V00.01.hex"},
                   "TX8_V00.01.hex"},
        UpdateCase{"NonDigitsSkippedAndMajorWithoutZeroNotListed",
                   {deTX8, 1, 34},
                   {"TX8_V0A.05.hex", "TX8_V1.5.hex", "TX8_V01.36.hex"},
                   {"TX8_V01.36.hex", "TX8_V0A.05.hex"},
                   "TX8_V01.36.hex"},
        UpdateCase{"ListedByNameWithoutRegardToCase",
                   {deTX8, 1, 0},
                   {"tx8_v01.50.HEX", "TX8_V01.40.hex", "TX8_V01.60.eep", "TX8_V01.60.xxx"},
                   {"TX8_V01.40.hex", "tx8_v01.50.HEX"},
                   "tx8_v01.50.HEX"},
        UpdateCase{"ReceiverNeverSeesTransmitterFiles",
                   {deRX8, 1, 34},
                   {"TX8_V01.50.hex", "RX8_V01.34.hex"},
                   {"RX8_V01.34.hex"},
                   ""},
        UpdateCase{"BootloaderGetsNothing",
                   {deBootloader, 0, 0},
                   {"Bootloader_V01.50.hex", "TX8_V01.50.hex"},
                   {"Bootloader_V01.50.hex"},
                   ""},
        UpdateCase{
            "NoDeviceGetsNothing", {deNone, 0, 0}, {"NONE_V01.50.hex"}, {"NONE_V01.50.hex"}, ""}),
    [](const auto &info) { return std::string(info.param.scenario); });

// listFileNames returns false on a missing folder and empties the list it was given, dropping the
// stale entry, so refill leaves nothing to pick.
TEST_F(CatalogueTest, MissingFolder_ListsNothing)
{
    FirmwareCatalogue catalogue(m_config, m_root.path() + QStringLiteral("/absent"));
    QStringList list{"stale"};
    EXPECT_FALSE(FirmwareCatalogue::listFileNames(catalogue.folder(), "TX8_V0*.hex", list));
    EXPECT_TRUE(list.isEmpty());
    catalogue.refill(deTX8);
    EXPECT_EQ(catalogue.newerFirmwareIndex({deTX8, 0, 0}), -1);
}

// The entry type is not checked, so a folder named like an image is listed; the path is passed
// here without its trailing slash.
TEST_F(CatalogueTest, FolderMatchingTheMask_IsListed)
{
    ASSERT_TRUE(QDir().mkpath(m_folder + "TX8_V01.50.hex"));
    QStringList list;
    EXPECT_TRUE(FirmwareCatalogue::listFileNames(m_folder.chopped(1), "TX8_V0*.hex", list));
    EXPECT_EQ(list, QStringList{"TX8_V01.50.hex"});
}

struct EepromCase {
    const char *scenario;
    QByteArray info; // content of TX8_V01.35.xxx; null: no information file
    bool eepExists;
    DeviceVersion device;
    bool expected;
};

class MustFlashEepromTest : public CatalogueTest, public ::testing::WithParamInterface<EepromCase>
{
};

// The information file and the .eep file share the image's base name, so the image path is all
// imageNeedsEeprom is given.
TEST_P(MustFlashEepromTest, DecidesFromMinFirmware)
{
    const EepromCase &c = GetParam();
    const QString image = put("TX8_V01.35.hex", validHex());
    if (!c.info.isNull())
        put("TX8_V01.35.xxx", c.info);
    if (c.eepExists)
        put("TX8_V01.35.eep", validHex());
    EXPECT_EQ(m_catalogue.imageNeedsEeprom(image, c.device), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MustFlashEepromTest,
    ::testing::Values(
        EepromCase{"OlderDevice", "[eeprom]\nMinFirmware=V01.35\n", true, {deTX8, 1, 34}, true},
        EepromCase{"OlderMajor", "[eeprom]\nMinFirmware=V01.30\n", true, {deTX8, 0, 40}, true},
        EepromCase{"AtMinimum", "[eeprom]\nMinFirmware=V01.30\n", true, {deTX8, 1, 30}, false},
        // The device is past the minimum as a whole: its stored settings stay.
        EepromCase{
            "NewerMajorLowerMinor", "[eeprom]\nMinFirmware=V01.30\n", true, {deTX8, 2, 10}, false},
        EepromCase{"NoEepFile", "[eeprom]\nMinFirmware=V01.35\n", false, {deTX8, 1, 0}, false},
        EepromCase{"Malformed", "[eeprom]\nMinFirmware=V1.35\n", true, {deTX8, 0, 0}, false},
        EepromCase{"NoKey", "[info]\nde=x\n", true, {deTX8, 0, 0}, false},
        EepromCase{"NoInformationFile", QByteArray(), true, {deTX8, 0, 0}, false}),
    [](const auto &info) { return std::string(info.param.scenario); });

// News come from the [info] entry keyed by the language code, so "en" gets nothing here. The
// German text follows a fixed English notice, and nothing is returned when the device already runs
// the newest image.
TEST_F(CatalogueTest, News_OnlyInTheUsersLanguage)
{
    put("TX8_V01.35.hex");
    put("TX8_V01.35.xxx", "[info]\nde=<b>Neu:</b> Grüße\n");
    const DeviceVersion device{deTX8, 1, 34};
    m_catalogue.refill(deTX8);

    EXPECT_EQ(m_catalogue.newsHtml(device, "en"), QString());
    const QString html = m_catalogue.newsHtml(device, "de");
    EXPECT_TRUE(html.startsWith("<b>Important:</b><br>You have to update")) << html.toStdString();
    EXPECT_TRUE(html.endsWith(QString::fromUtf8("version!<br><br>\n<b>Neu:</b> Grüße")))
        << html.toStdString();
    EXPECT_EQ(m_catalogue.newsHtml({deTX8, 1, 35}, "de"), QString()) << "no newer image";
}

// The badge drops the leading zero of the major (V1.35), whereas flashingDisplayForm keeps the
// file's V01.35.
TEST_F(CatalogueTest, Badge_NamesTheNewerImage)
{
    put("TX8_V01.35.hex");
    m_catalogue.refill(deTX8);
    EXPECT_EQ(m_catalogue.newFirmwareBadge({deTX8, 1, 34}), "New Firmware V1.35 available");
    EXPECT_EQ(m_catalogue.newFirmwareBadge({deTX8, 1, 35}), QString());
    EXPECT_EQ(flashingDisplayForm("TX8_V01.35.hex"), "V01.35");
    EXPECT_EQ(newFirmwareTitle(badgeDisplayForm("TX8_V01.35.hex")), "New Firmware V1.35");
}

struct DecisionCase {
    bool explicitFlashing;
    bool portOpen;
    bool newerImage;
    bool idleEnabled;
    bool afterIdentification;
};

class UpdateDecisionTest : public CatalogueTest, public ::testing::WithParamInterface<DecisionCase>
{
};

TEST_P(UpdateDecisionTest, EnablesUpdateDevice)
{
    const DecisionCase &c = GetParam();
    m_config.writeBool("Flash_Explicit", c.explicitFlashing);
    put(c.newerImage ? "TX8_V01.35.hex" : "TX8_V01.34.hex");
    const DeviceVersion device{deTX8, 1, 34};
    EXPECT_EQ(m_catalogue.refreshAfterIdentification(device), c.afterIdentification);
    EXPECT_EQ(m_catalogue.updateActionEnabled(device, c.portOpen), c.idleEnabled);
}

// Rows traced: without explicit flashing, a newer image enables the action even with the port
// closed, and no newer image keeps it off with the port open. With explicit flashing the action
// follows the port. refreshAfterIdentification is true whenever explicit flashing is on or a newer
// image exists.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateDecisionTest,
                         ::testing::Values(DecisionCase{false, true, false, false, false},
                                           DecisionCase{false, false, true, true, true},
                                           DecisionCase{true, false, false, false, true},
                                           DecisionCase{true, true, false, true, true}));

// A second ConfigStore writes to the same file; each read must see its latest value, and the
// repeated read must agree with the first. Every text here is one that parseConfigBool accepts, as
// the dereference needs.
TEST_F(CatalogueTest, FlashExplicit_FollowsAnotherCopysWrites)
{
    ConfigStore other(m_config.filePath());
    for (const char *text : {"YES", "N", "1", "FALSE"}) {
        other.writeString("Flash_Explicit", text);
        EXPECT_EQ(m_catalogue.flashExplicitSetting(), *parseConfigBool(text)) << text;
        EXPECT_EQ(m_catalogue.flashExplicitSetting(), *parseConfigBool(text)) << text;
    }
}

// Keys that were never written read as false; writes through m_config show on the next read.
TEST_F(CatalogueTest, ConfigurationFlags_DefaultFalse)
{
    EXPECT_FALSE(m_catalogue.flashExplicitSetting());
    EXPECT_FALSE(m_catalogue.flashEepromSetting());
    EXPECT_FALSE(m_catalogue.showFlashMonitor());
    m_config.writeBool("Flash_ShowMonitor", true);
    m_config.writeBool("Flash_EEPROM", true);
    EXPECT_TRUE(m_catalogue.showFlashMonitor());
    EXPECT_TRUE(m_catalogue.flashEepromSetting());
}

} // namespace
