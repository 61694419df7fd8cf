// The connection check against small fixtures of the system: each check's verdict and the
// fix it names, one broken fact at a time.
#include "diag_fixture.h"

#include <array>
#include <functional>

namespace
{

// One table row: a name that becomes the test name, a function that breaks one fact of the healthy
// fixture, the check to inspect, its expected verdict, and text expected in its detail or fix.
struct CheckCase {
    const char *name;
    std::function<void(DiagFixture &)> breakIt;
    CheckId check;
    Verdict verdict;
    const char *named; // in the detail or the fix; empty: nothing asked
};

// Expected in the fix of each check that missing rules or a missing ignore property fail: the
// rules, boot loader and ModemManager checks.
const char *const kRulesCommand = "udevadm control --reload";

// Rows that break nothing pin the healthy baseline. Rows with the same break check one consequence
// each, so a failure names exactly which expectation fell. A missing port makes the access and
// answer checks NotApplicable rather than Failed.
const CheckCase kCases[] = {
    {"Healthy_PortOk", [](DiagFixture &) {}, CheckId::PortExists, Verdict::Ok, "/dev/ttyACM0"},
    {"Healthy_DeviceAnswers", [](DiagFixture &) {}, CheckId::DeviceAnswers, Verdict::Ok,
     "Tarvesk Mobil RX8"},
    {"PortMissing_PlugItIn", [](DiagFixture &f) { f.remove(QStringLiteral("dev/ttyACM0")); },
     CheckId::PortExists, Verdict::Failed, "Plug the device in"},
    {"PortMissing_AccessNotApplicable",
     [](DiagFixture &f) { f.remove(QStringLiteral("dev/ttyACM0")); }, CheckId::PortAccess,
     Verdict::NotApplicable, ""},
    {"PortMissing_NoIdentification",
     [](DiagFixture &f) { f.remove(QStringLiteral("dev/ttyACM0")); }, CheckId::DeviceAnswers,
     Verdict::NotApplicable, ""},
    {"NoTty_CheckTheCable",
     [](DiagFixture &f) { f.remove(QStringLiteral("sys/class/tty/ttyACM0")); }, CheckId::PortExists,
     Verdict::Failed, "check the cable"},
    {"NotInGroup_JoinTheGroup", [](DiagFixture &f) { f.groups = {DiagFixture::kUser}; },
     CheckId::PortAccess, Verdict::Failed, "sudo usermod -aG dialout anna"},
    {"NotInGroup_RulesNamed", [](DiagFixture &f) { f.groups = {DiagFixture::kUser}; },
     CheckId::PortAccess, Verdict::Failed, "60-tkmobil.rules"},
    {"NotInGroup_NewLoginSaid", [](DiagFixture &f) { f.groups = {DiagFixture::kUser}; },
     CheckId::PortAccess, Verdict::Failed, "next login"},
    {"NotInGroup_DeviceNotAsked", [](DiagFixture &f) { f.groups = {DiagFixture::kUser}; },
     CheckId::DeviceAnswers, Verdict::NotApplicable, ""},
    {"OwnerOnly_ModeShown", [](DiagFixture &f) { f.setPortMode(0600); }, CheckId::PortAccess,
     Verdict::Failed, "mode 0600"},
    {"OwnerOnly_UaccessAclGrants",
     [](DiagFixture &f) {
         // Mode 0600 alone fails access. An ACL that grants read and write lets the user in
         // anyway; the fixture returns this flag for every path and uid.
         f.setPortMode(0600);
         f.aclGrants = true;
     },
     CheckId::PortAccess, Verdict::Ok, ""},
    {"OwnerOnly_RootMayOpen",
     [](DiagFixture &f) {
         f.setPortMode(0600);
         // An effective uid of 0 passes access despite mode 0600.
         f.euid = 0;
     },
     CheckId::PortAccess, Verdict::Ok, ""},
    {"RulesMissing_InstallCommand",
     [](DiagFixture &f) { f.remove(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules")); },
     CheckId::UdevRules, Verdict::Failed, kRulesCommand},
    {"RulesInSystemTree_Ok",
     [](DiagFixture &f) {
         f.remove(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules"));
         // Rules under usr/lib/udev/rules.d count as installed, just like those under etc.
         f.makeFile(QStringLiteral("usr/lib/udev/rules.d/60-tkmobil.rules"));
     },
     CheckId::UdevRules, Verdict::Ok, ""},
    {"RulesMissing_BootLoaderNotWritable",
     [](DiagFixture &f) { f.remove(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules")); },
     CheckId::BootloaderAccess, Verdict::Failed, kRulesCommand},
    {"RulesMissingAsRoot_BootLoaderWritable",
     [](DiagFixture &f) {
         f.remove(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules"));
         // Without rules the boot loader fails for the user, but root may write to it.
         f.euid = 0;
     },
     CheckId::BootloaderAccess, Verdict::Ok, ""},
    {"ModemManagerProbes_InstallRules",
     [](DiagFixture &f) {
         f.runProcess(612, "ModemManager");
         // ModemManager running while the port lacks ID_MM_DEVICE_IGNORE fails. The next row keeps
         // the property and passes, and the row after clears it without the process and passes.
         f.udev.clear();
     },
     CheckId::ModemManager, Verdict::Failed, kRulesCommand},
    {"ModemManagerToldToIgnore_Ok", [](DiagFixture &f) { f.runProcess(612, "ModemManager"); },
     CheckId::ModemManager, Verdict::Ok, ""},
    {"ModemManagerAbsent_Ok", [](DiagFixture &f) { f.udev.clear(); }, CheckId::ModemManager,
     Verdict::Ok, "not running"},
    {"PortHeld_HolderNamed",
     [](DiagFixture &f) { f.runProcess(4242, "minicom", QStringLiteral("/dev/ttyACM0")); },
     CheckId::PortHolder, Verdict::Failed, "minicom (process 4242)"},
    {"PortHeld_CloseIt",
     [](DiagFixture &f) { f.runProcess(4242, "minicom", QStringLiteral("/dev/ttyACM0")); },
     CheckId::PortHolder, Verdict::Failed, "Close minicom"},
    {"OtherPortHeld_Ok",
     [](DiagFixture &f) { f.runProcess(4242, "minicom", QStringLiteral("/dev/ttyACM1")); },
     CheckId::PortHolder, Verdict::Ok, ""},
    {"HeldByThisProgram_Ok",
     [](DiagFixture &f) { f.runProcess(1, "tkmobil", QStringLiteral("/dev/ttyACM0")); },
     CheckId::PortHolder, Verdict::Ok, ""},
    {"NoFlasher_WhatToInstall", [](DiagFixture &f) { f.flasher = {}; }, CheckId::Flasher,
     Verdict::Failed, "sudo apt install dfu-programmer"},
    {"NoFlasher_BuiltinClientNamed", [](DiagFixture &f) { f.flasher = {}; }, CheckId::Flasher,
     Verdict::Failed, "Flasher=auto"},
    {"FlasherBroken_ErrorShown",
     [](DiagFixture &f) { f.flasher.error = QStringLiteral("does not start"); }, CheckId::Flasher,
     Verdict::Failed, "does not start"},
    {"Flasher06_RefusedAsTheUpdateRefusesIt",
     [](DiagFixture &f) {
         f.flasher.versionText = QStringLiteral("dfu-programmer 0.6.1");
         // An older tool is refused by its dialect and version. It is the same refusal that the
         // firmware update applies.
         f.flasher.dialect = FlasherDialect::Legacy06;
     },
     CheckId::Flasher, Verdict::Failed, "older than 0.7"},
    {"Flasher07_Ok", [](DiagFixture &) {}, CheckId::Flasher, Verdict::Ok, "dfu-programmer 0.7.2"},
    {"FlasherInDocuments_FoundAndIgnored",
     [](DiagFixture &f) { f.flasher.ignored = QStringLiteral("/docs/FWUpdate/dfu-programmer"); },
     CheckId::Flasher, Verdict::Ok, "/docs/FWUpdate/dfu-programmer was found and ignored"},
    {"OnlyFlasherInDocuments_NoneFound",
     [](DiagFixture &f) {
         f.flasher = {};
         // A flasher found only in the documents folder is ignored and so counts as none. The fix
         // still reports that it was found and ignored.
         f.flasher.ignored = QStringLiteral("/docs/FWUpdate/dfu-programmer");
     },
     CheckId::Flasher, Verdict::Failed, "was found and ignored"},
    // The built-in client needs no external flasher, whatever is installed.
    {"BuiltinByDefault_NoFlasherNeeded",
     [](DiagFixture &f) {
         f.writerSetting = QString();
         // An empty writer setting selects the built-in client, so having no flasher does not
         // fail.
         f.flasher = {};
     },
     CheckId::Flasher, Verdict::Ok, "built-in client"},
    {"BuiltinByDefault_OldFlasherIrrelevant",
     [](DiagFixture &f) {
         f.writerSetting = QStringLiteral("Auto");
         // "Auto" with a capital still selects the built-in client, and an old flasher no longer
         // matters. The detail names Flasher=auto in lower case.
         f.flasher.dialect = FlasherDialect::Legacy06;
     },
     CheckId::Flasher, Verdict::Ok, "Flasher=auto"},
    {"BuiltinAskedFor_Ok", [](DiagFixture &f) { f.writerSetting = QStringLiteral("builtin"); },
     CheckId::Flasher, Verdict::Ok, "Flasher=builtin"},
    {"UnknownWriter_SettingsNamed",
     [](DiagFixture &f) { f.writerSetting = QStringLiteral("dfu-util"); }, CheckId::Flasher,
     Verdict::Failed, "auto, builtin or dfu-programmer"},
    {"DeviceSilent_CableAndPower", [](DiagFixture &f) { f.answer.answered = false; },
     CheckId::DeviceAnswers, Verdict::Failed, "Check the cable and the device's power"},
    {"DeviceSilent_BootLoaderSaid", [](DiagFixture &f) { f.answer.answered = false; },
     CheckId::DeviceAnswers, Verdict::Failed, "boot loader"},
    {"PortWillNotOpen_ErrorShown",
     [](DiagFixture &f) {
         // An answer that carries an open error and no device text. The error is expected verbatim
         // in the detail or fix.
         f.answer = {
             false, QStringLiteral("The serial port ttyACM0 cannot be opened: busy"), false, {}};
     },
     CheckId::DeviceAnswers, Verdict::Failed, "cannot be opened: busy"},
};

class ConnectionCheckTable : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(ConnectionCheckTable, VerdictAndFix)
{
    DiagFixture fixture;
    // Each row gets a fresh fixture, so the breaks of earlier rows never carry over.
    GetParam().breakIt(fixture);
    const QList<PortDiagnosis> result =
        runConnectionCheck(fixture.facts(), QStringLiteral("ttyACM0"));
    // Naming one port yields exactly one diagnosis.
    ASSERT_EQ(result.size(), 1);
    const CheckResult &check = result.first().check(GetParam().check);
    EXPECT_EQ(check.id, GetParam().check);
    // On a wrong verdict the whole report is printed for context.
    EXPECT_EQ(check.verdict, GetParam().verdict) << formatConnectionCheck(result).toStdString();
    // An empty named string is contained in any text, so rows with "" check only the verdict.
    EXPECT_TRUE((check.detail + ' ' + check.fix).contains(QString::fromUtf8(GetParam().named)))
        << "detail: " << check.detail.toStdString() << "\nfix: " << check.fix.toStdString();
    // Held for every row: a check carries a fix exactly when it failed.
    EXPECT_EQ(check.verdict == Verdict::Failed, !check.fix.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ConnectionCheckTable, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConnectionCheck, NoPortNamed_ChecksEveryKnownDevice)
{
    DiagFixture fixture;
    // ttyACM1 has a known USB id but no node under dev, so it is diagnosed and fails PortExists.
    // ttyS0 has no id and gets no diagnosis. Only ttyACM0 gets as far as being identified.
    fixture.ports.append({QStringLiteral("ttyACM1"), QStringLiteral("USB\\VID_1F26&PID_800B")});
    const QList<PortDiagnosis> result = runConnectionCheck(fixture.facts());
    ASSERT_EQ(result.size(), 2);
    EXPECT_EQ(result[0].port, QStringLiteral("ttyACM0"));
    EXPECT_EQ(result[1].port, QStringLiteral("ttyACM1"));
    EXPECT_EQ(result[1].check(CheckId::PortExists).verdict, Verdict::Failed);
    EXPECT_EQ(fixture.identified, QStringList{QStringLiteral("ttyACM0")});
}

TEST(ConnectionCheck, NoKnownDevice_SaysPlugItIn)
{
    DiagFixture fixture;
    // With no known device there is still one diagnosis, with an empty port. The flasher check,
    // which needs no port, still runs, and nothing is identified.
    fixture.ports = {{QStringLiteral("ttyS0"), {}}};
    const QList<PortDiagnosis> result = runConnectionCheck(fixture.facts());
    ASSERT_EQ(result.size(), 1);
    EXPECT_TRUE(result[0].port.isEmpty());
    EXPECT_EQ(result[0].check(CheckId::PortExists).verdict, Verdict::Failed);
    EXPECT_EQ(result[0].check(CheckId::DeviceAnswers).verdict, Verdict::NotApplicable);
    EXPECT_EQ(result[0].check(CheckId::Flasher).verdict, Verdict::Ok);
    EXPECT_TRUE(fixture.identified.isEmpty());
}

TEST(ConnectionCheck, FailedChecks_OneMessageWithEveryFix)
{
    DiagFixture fixture;
    // Two failures at once, group membership and a port holder. The message must carry both fixes
    // and no title of a check that passed.
    fixture.groups = {DiagFixture::kUser};
    fixture.runProcess(4242, "minicom", QStringLiteral("/dev/ttyACM0"));
    const QString message =
        formatFailedChecks(runConnectionCheck(fixture.facts(), QStringLiteral("ttyACM0")));
    EXPECT_TRUE(message.contains(QLatin1String("usermod -aG dialout")));
    EXPECT_TRUE(message.contains(QLatin1String("Close minicom")));
    EXPECT_FALSE(message.contains(checkTitle(CheckId::Flasher)));
}

TEST(ConnectionCheck, Report_ListsEveryCheckWithItsVerdict)
{
    DiagFixture fixture;
    // The untouched fixture is healthy, so each of the eight checks must appear as "[ok] "
    // followed by its title.
    const QString text =
        formatConnectionCheck(runConnectionCheck(fixture.facts(), QStringLiteral("ttyACM0")));
    for (CheckId id :
         {CheckId::PortExists, CheckId::PortAccess, CheckId::UdevRules, CheckId::ModemManager,
          CheckId::PortHolder, CheckId::BootloaderAccess, CheckId::Flasher, CheckId::DeviceAnswers})
        EXPECT_TRUE(text.contains(QStringLiteral("[ok] ") + checkTitle(id))) << text.toStdString();
}

// A device on the simulated bus: no cable, node, rules or boot loader of its own to advise on.
class SimulatedDeviceCheck : public ::testing::Test
{
protected:
    static constexpr const char *kPort = "/dev/pts/3";
    SimulatedDeviceCheck()
    {
        // The pty is listed with a known USB id and its last field set to true, next to the
        // fixture's own ports.
        m_fixture.simulatedBus = QStringLiteral("/tmp/demo/bus");
        m_fixture.ports.append(
            {QString::fromLatin1(kPort), QStringLiteral("USB\\VID_1F26&PID_8003"), true});
        // Nothing of the real system's device plumbing is in order.
        m_fixture.remove(QStringLiteral("etc/udev/rules.d/60-tkmobil.rules"));
        // Group, rules and ModemManager are all broken. None of this may fail a device on the
        // simulated bus.
        m_fixture.groups = {DiagFixture::kUser};
        m_fixture.runProcess(612, "ModemManager");
    }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT cannot return from a function with a
    // value. value(0) gives a default diagnosis when the list is empty.
    PortDiagnosis check()
    {
        const QList<PortDiagnosis> result =
            runConnectionCheck(m_fixture.facts(), QString::fromLatin1(kPort));
        EXPECT_EQ(result.size(), 1);
        return result.value(0);
    }
    // What the checks found and advise, without their titles.
    static void expectNoHardwareAdvice(const PortDiagnosis &diagnosis)
    {
        // Only details and fixes are collected, because titles name checks such as ModemManager
        // even where nothing is advised.
        QString said;
        for (const CheckResult &check : diagnosis.checks)
            said += check.detail + QLatin1Char('\n') + check.fix + QLatin1Char('\n');
        // The search ignores case, so "plug" or "Cable" are caught too.
        for (const char *advice : {"cable", "udev", "usermod", "ModemManager", "Plug", "driver"})
            EXPECT_FALSE(said.contains(QLatin1String(advice), Qt::CaseInsensitive))
                << advice << " in:\n"
                << said.toStdString();
    }
    DiagFixture m_fixture;
};

TEST_F(SimulatedDeviceCheck, AnsweringDevice_SaidToBeSimulatedAndNothingFails)
{
    const PortDiagnosis diagnosis = check();
    EXPECT_FALSE(diagnosis.failed()) << formatConnectionCheck({diagnosis}).toStdString();
    EXPECT_TRUE(diagnosis.check(CheckId::PortExists).detail.contains(QLatin1String("simulated")));
    EXPECT_EQ(diagnosis.check(CheckId::DeviceAnswers).verdict, Verdict::Ok);
    // Only the named pty is asked to identify, not the fixture's ttyACM0.
    EXPECT_EQ(m_fixture.identified, QStringList{QString::fromLatin1(kPort)});
    expectNoHardwareAdvice(diagnosis);
}

TEST_F(SimulatedDeviceCheck, SilentDevice_PointsAtItsSimulator)
{
    // A silent device gets a fix that points at its simulator rather than at cable or power.
    m_fixture.answer.answered = false;
    const PortDiagnosis diagnosis = check();
    const CheckResult &answers = diagnosis.check(CheckId::DeviceAnswers);
    EXPECT_EQ(answers.verdict, Verdict::Failed);
    EXPECT_TRUE(answers.fix.contains(QLatin1String("simulator")));
    expectNoHardwareAdvice(diagnosis);
}

TEST_F(SimulatedDeviceCheck, NoDeviceOnTheBus_NamesTheBus)
{
    // With no ports at all, the detail names the simulated bus and the fix names its path.
    m_fixture.ports = {};
    const QList<PortDiagnosis> result = runConnectionCheck(m_fixture.facts());
    ASSERT_EQ(result.size(), 1);
    const CheckResult &exists = result[0].check(CheckId::PortExists);
    EXPECT_EQ(exists.verdict, Verdict::Failed);
    EXPECT_TRUE(exists.detail.contains(QLatin1String("simulated bus")));
    EXPECT_TRUE(exists.fix.contains(QLatin1String("/tmp/demo/bus")));
}

// The access ACL as the kernel stores it: version 2, then tag, permissions and id per entry.
QByteArray acl(std::initializer_list<std::array<quint32, 3>> entries)
{
    QByteArray bytes;
    // Appends value as size bytes, low byte first.
    const auto put = [&bytes](quint32 value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.append(char(value >> (8 * i) & 0xFF));
    };
    // A four-byte header holding version 2. Each entry after it is eight bytes: tag 2, permissions
    // 2, id 4.
    put(2, 4);
    for (const auto &[tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return bytes;
}

// Tag values for a named user entry and for the mask, and the id of entries that name no one. 0x01
// below is the owner entry. Permission 6 is read and write, 4 is read only.
constexpr quint32 kUser = 0x02, kMask = 0x10, kAnyId = 0xFFFFFFFF;

TEST(PortAccessAcl, UserEntryUnderTheMask_DecidesReadAndWrite)
{
    const QByteArray granted = acl({{0x01, 6, kAnyId}, {kUser, 6, 1000}, {kMask, 6, kAnyId}});
    EXPECT_TRUE(aclGrantsReadWrite(granted, 1000));
    EXPECT_FALSE(aclGrantsReadWrite(granted, 1001));
    // A read-only mask takes write away from the user even though the entry itself has 6.
    EXPECT_FALSE(aclGrantsReadWrite(acl({{kUser, 6, 1000}, {kMask, 4, kAnyId}}), 1000));
    EXPECT_FALSE(aclGrantsReadWrite(acl({{kUser, 4, 1000}}), 1000));
    // 4 + 8 + 7 keeps the header, the owner entry and seven of the user entry's eight bytes. The
    // cut entry is not read, so nothing is granted.
    EXPECT_FALSE(aclGrantsReadWrite(granted.left(4 + 8 + 7), 1000)) << "a cut entry counts not";
    // Shorter than the four-byte header, so no entry can be read.
    EXPECT_FALSE(aclGrantsReadWrite(QByteArray("\x02\x00"), 1000));
}

} // namespace
