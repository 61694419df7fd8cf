// Aborts against real time: the boot-loader wait blocks in 1000 ms steps, and a write is
// a flasher process that has to be stopped.
#include "device/com_port.h"
#include "sequence_fixture.h"

namespace
{

using AbortTest = SequenceTest;

TEST_F(AbortTest, AbortWhileWaitingForBootloader_EndsWithinAboutASecond)
{
    put("TX8_V01.35.hex", validHex());
    m_main.bootloaderArrives = false;
    m_sequence.setBusyWait([](std::uint32_t ms) { BusyWait(ms); });
    constexpr qint64 kAbortAtMs = 1500;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(kAbortAtMs, [this] { m_sequence.AbortUpdate(); });

    showAndRun();

    EXPECT_LT(clock.elapsed() - kAbortAtMs, 1500) << "the wait outlived the abort";
    EXPECT_EQ(m_main.updateCommands, 1);
    EXPECT_TRUE(m_bootloader.requests.isEmpty()) << "no flasher may run";
    EXPECT_EQ(m_sequence.processLabel(), "Aborted");
    EXPECT_TRUE(containsInOrder(log(), {"Aborted"}));
    EXPECT_FALSE(m_sequence.monitorText().contains("Reset...."));
    EXPECT_FALSE(m_sequence.succeeded());
    EXPECT_TRUE(m_sequence.startEnabled());
    EXPECT_FALSE(m_sequence.running());
    EXPECT_FALSE(m_sequence.ProgressTimer.isActive());
}

TEST_F(AbortTest, AbortDuringWrite_EndsThatRunOnly)
{
    put("TX8_V01.35.hex", validHex());
    qputenv("TKMOBIL_FLASHER_WRITE_MS", "20000");
    bool armed = false;
    QObject::connect(&m_sequence, &FlashingSequence::monitorTextChanged, &m_sequence,
                     [this, &armed](const QString &text) {
                         if (armed || !text.contains("Programming"))
                             return;
                         armed = true;
                         QTimer::singleShot(300, [this] { m_sequence.AbortUpdate(); });
                     });
    QElapsedTimer clock;
    clock.start();

    showAndRun();

    EXPECT_LT(clock.elapsed(), 10000) << "the aborted write was waited for";
    EXPECT_TRUE(containsInOrder(log(), {"Writing ROM.", "Aborted", "Reset...."}));
    EXPECT_FALSE(m_sequence.succeeded());
    EXPECT_TRUE(launched()) << "the start command follows an aborted write";
}

} // namespace
