// The list exchanges against the simulated receiver on a pseudo-terminal, byte for byte.
#include "app/tk_error.h"
#include "device/qt_com_port.h"
#include "device_simulator.h"
#include "lists/receiver_list.h"

#include <QThread>
#include <gtest/gtest.h>

namespace
{

QByteArray id(std::initializer_list<int> bytes)
{
    QByteArray result;
    for (int b : bytes)
        result.append(char(b));
    return result;
}

class SimTransferTest : public ::testing::Test
{
protected:
    SimTransferTest()
    {
        m_port.setPortName(m_sim.start());
        m_port.open();
    }

    // Everything the receiver got, once `count` bytes arrived (and a moment for strays).
    QByteArray received(int count)
    {
        EXPECT_TRUE(m_sim.waitForReceived(count, 3000));
        QThread::msleep(100);
        return m_sim.received();
    }

    tksim::DeviceSimulator m_sim{deRX8};
    QtComPort m_port;
    ReceiverList m_list{m_port, [] { return deRX8; }};
};

} // namespace

TEST_F(SimTransferTest, EmptyList_ReadsNoEntries)
{
    m_sim.setRecords({});
    m_list.SubscriberList.append(makeSubscriber("0000000000:0000:0000:00", "old"));
    EXPECT_EQ(m_list.GetCallerList(), ListReadResult::Read);
    EXPECT_TRUE(m_list.SubscriberList.isEmpty());
    EXPECT_EQ(received(2), "*r");
}

TEST_F(SimTransferTest, WrongHead_KeepsTheList)
{
    m_sim.setRecords(
        {tksim::DeviceSimulator::makeRecord(id({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), "Hall")});
    m_sim.setFault('r', {tksim::Fault::WrongHead});
    m_list.SubscriberList.append(makeSubscriber("0000000000:0000:0000:00", "old"));
    EXPECT_EQ(m_list.GetCallerList(), ListReadResult::NoReply);
    ASSERT_EQ(m_list.SubscriberList.count(), 1);
    EXPECT_EQ(m_list.SubscriberList.at(0).Name, "old");
}

TEST_F(SimTransferTest, ThreeRecords_ReadInOrder)
{
    using tksim::DeviceSimulator;
    m_sim.setRecords({
        DeviceSimulator::makeRecord(id({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0, 0xFF}),
                                    "Hall"),
        DeviceSimulator::makeRecord(id({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "ABCDEFGHIJKLMNOP"),
        DeviceSimulator::makeRecord(
            id({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "K\xfc"
                                                                              "che"),
    });
    ASSERT_EQ(m_list.GetCallerList(), ListReadResult::Read);
    const std::vector<std::pair<QByteArray, QByteArray>> expected = {
        {"Hall", "0123456789:ABCD:EF00:FF"},
        {"ABCDEFGHIJKLMNOP", "0000000000:0000:0000:00"},
        {"K\xfc"
         "che",
         "FFFFFFFFFF:FFFF:FFFF:FF"},
    };
    ASSERT_EQ(m_list.SubscriberList.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m_list.SubscriberList.at(i).Name, expected[i].first);
        EXPECT_EQ(m_list.SubscriberList.at(i).SerialNum, expected[i].second);
    }
}

TEST_F(SimTransferTest, Writes_AreByteExact)
{
    EXPECT_EQ(m_list.SendCallerList(), ListSendResult::Sent);
    EXPECT_EQ(received(4), QByteArray("*s\x00\x21", 4));
    m_sim.clearReceived();

    m_list.SubscriberList.append(makeSubscriber("0123456789:ABCD:EF00:FF", "Hall"));
    m_list.SubscriberList.append(makeSubscriber("FFFFFFFFFF:FFFF:FFFF:FF", "ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(m_list.SendCallerList(), ListSendResult::Sent);
    const QByteArray expected = QByteArray("*s\x02\x21", 4) +
                                QByteArray::fromHex("0123456789ABCDEF00FF") + "Hall" +
                                QByteArray(12 + 7, '\0') + QByteArray(10, '\xFF') +
                                "ABCDEFGHIJKLMNO" + QByteArray(1 + 7, '\0');
    EXPECT_EQ(received(expected.size()), expected);
    EXPECT_EQ(m_sim.records().size(), 2);
}

TEST_F(SimTransferTest, NonHexIdentifier_SendsNothing)
{
    m_list.SubscriberList.append(makeSubscriber("0123456789:ABCD:EF00:FF", "Hall"));
    m_list.SubscriberList.append(makeSubscriber("0123456789:ABCD:EF00:XX", "Gate"));
    EXPECT_THROW(m_list.SendCallerList(), TkError);
    EXPECT_FALSE(m_sim.waitForReceived(1, 300));
}

TEST_F(SimTransferTest, ReadWhileCloning_SendsNothing)
{
    m_list.Cloning = true;
    EXPECT_EQ(m_list.GetCallerList(), ListReadResult::Skipped);
    EXPECT_FALSE(m_sim.waitForReceived(1, 300));
}

TEST_F(SimTransferTest, FullList_RoundTrips)
{
    m_sim.setTransmitterCount(255);
    ASSERT_EQ(m_list.GetCallerList(), ListReadResult::Read);
    ASSERT_EQ(m_list.SubscriberList.count(), 255);
    const QList<QByteArray> before = m_sim.records();
    m_sim.clearReceived();
    EXPECT_EQ(m_list.SendCallerList(), ListSendResult::Sent);
    ASSERT_TRUE(m_sim.waitForReceived(4 + 255 * 33, 5000));
    QThread::msleep(100);
    EXPECT_EQ(m_sim.records(), before);
}
