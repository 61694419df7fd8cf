// The connection check's ModemManager verdict from udev's properties of the port, as the
// running system's lookup reads them from a umockdev testbed (run under umockdev-wrapper).
// umockdev.h comes first: GLib's headers clash with Qt's otherwise.
#include <umockdev.h>

#include "diag_fixture.h"
#include "usb/usb_fixtures.h"

namespace
{

class UdevFactsTest : public ::testing::Test
{
protected:
    UdevFactsTest() : m_testbed(umockdev_testbed_new()) {}
    ~UdevFactsTest() override { g_object_unref(m_testbed); }

    void plugReceiver(const QByteArray &ttyProperties)
    {
        GError *error = nullptr;
        const QByteArray description =
            usbfixtures::applicationDevice("8003", "RX0001") + ttyProperties;
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_testbed, description.constData(), &error))
            << (error ? error->message : "");
    }

    // The fixture's system with ModemManager running, udev's properties from the testbed.
    CheckResult modemManagerVerdict()
    {
        m_system.runProcess(612, "ModemManager");
        SystemFacts facts = m_system.facts();
        facts.udevProperties = SystemFacts::live(QString()).udevProperties;
        return runConnectionCheck(facts, QStringLiteral("ttyACM0"))
            .first()
            .check(CheckId::ModemManager);
    }

    UMockdevTestbed *m_testbed;
    DiagFixture m_system;
};

TEST_F(UdevFactsTest, RulesTellModemManagerToIgnore_Ok)
{
    plugReceiver("E: ID_MM_DEVICE_IGNORE=1\n");
    EXPECT_EQ(modemManagerVerdict().verdict, Verdict::Ok);
}

TEST_F(UdevFactsTest, NoIgnoreProperty_FailsNamingTheRules)
{
    plugReceiver({});
    const CheckResult check = modemManagerVerdict();
    EXPECT_EQ(check.verdict, Verdict::Failed);
    EXPECT_TRUE(check.fix.contains(QLatin1String("60-tkmobil.rules")));
}

} // namespace
