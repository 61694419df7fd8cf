// What udev tells of the USB device behind a port, for the backups of receivers' lists.
// Under umockdev-wrapper; umockdev.h comes first, GLib's headers clash with Qt's otherwise.
#include <umockdev.h>

#include "device/usb_port_facts.h"
#include "usb_fixtures.h"

#include <gtest/gtest.h>

namespace
{

class UsbPortFactsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_testbed = umockdev_testbed_new(); }
    void TearDown() override { g_object_unref(m_testbed); }
    void add(const QByteArray &description)
    {
        GError *error = nullptr;
        ASSERT_TRUE(umockdev_testbed_add_from_string(m_testbed, description.constData(), &error))
            << (error ? error->message : "");
    }

    UMockdevTestbed *m_testbed = nullptr;
};

} // namespace

TEST_F(UsbPortFactsTest, ReceiverPort_GivesSerialNumberAndUsbPort)
{
    add(usbfixtures::applicationDevice("8003", "RX0001"));
    const UsbPortFacts facts = usbPortFacts(QStringLiteral("ttyACM0"));
    EXPECT_EQ(facts.serialNumber, "RX0001");
    EXPECT_EQ(facts.portPath, "1-2");
}

TEST_F(UsbPortFactsTest, DeviceWithoutSerialOrPortWithoutUsb_GivesWhatIsKnown)
{
    add(usbfixtures::applicationDevice("8003", ""));
    const UsbPortFacts facts = usbPortFacts(QStringLiteral("ttyACM0"));
    EXPECT_TRUE(facts.serialNumber.isEmpty());
    EXPECT_EQ(facts.portPath, "1-2");
    const UsbPortFacts none = usbPortFacts(QStringLiteral("/dev/pts/7"));
    EXPECT_TRUE(none.serialNumber.isEmpty());
    EXPECT_TRUE(none.portPath.isEmpty());
}
