// Aborts against real time: the boot-loader wait blocks in 1000 ms steps, and a write is
// a flasher process that must not be stopped.
#include "device/com_port.h"
#include "sequence_fixture.h"

namespace
{

using AbortTest = SequenceTest;

TEST_F(AbortTest, AbortWhileWaitingForBootloader_EndsWithinAboutASecond)
{
    put("TX8_V01.35.hex", validHex());
    m_main.bootloaderArrives = false;
    m_sequence.setBusyWait([](std::uint32_t ms) { busyWait(ms); });
    constexpr qint64 kAbortAtMs = 1500;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(kAbortAtMs, [this] { m_sequence.abortUpdate(); });

    showAndRun();

    EXPECT_LT(clock.elapsed() - kAbortAtMs, 1500) << "the wait outlived the abort";
    EXPECT_EQ(m_main.updateCommands, 1);
    EXPECT_TRUE(m_bootloader.requests.isEmpty()) << "no flasher may run";
    EXPECT_EQ(m_sequence.report().processLabel(), "Aborted");
    EXPECT_TRUE(containsInOrder(log(), {"Aborted"}));
    EXPECT_FALSE(m_sequence.report().monitorText().contains("Reset...."));
    EXPECT_FALSE(m_sequence.succeeded());
    EXPECT_TRUE(m_sequence.report().startEnabled());
    EXPECT_FALSE(m_sequence.running());
    EXPECT_EQ(m_sequence.phase(), FlashingSequence::Phase::Aborted);

    // The device enters its boot loader after all: the update offers to write it.
    m_sequence.bootloaderArrived(atxmega64A3U);
    EXPECT_TRUE(m_sequence.retryAvailable());
}

// A flasher killed mid-write can leave a partial image that starts, so its write, once
// begun, runs to its end.
TEST_F(AbortTest, AbortDuringWrite_IgnoredAndTheWriteRunsToItsEnd)
{
    put("TX8_V01.35.hex", validHex());
    qputenv("TKMOBIL_FLASHER_WRITE_MS", "1500");
    bool abortOffered = true;
    QObject::connect(&m_sequence.report(), &FlashingReport::monitorTextChanged, &m_sequence,
                     [this, &abortOffered](const QString &text) {
                         if (!text.contains("Programming") || !abortOffered)
                             return;
                         abortOffered = m_sequence.abortAvailable();
                         QTimer::singleShot(300, [this] { m_sequence.abortUpdate(); });
                     });

    showAndRun();

    EXPECT_FALSE(abortOffered);
    EXPECT_FALSE(m_sequence.report().monitorText().contains("Aborted"));
    EXPECT_TRUE(m_sequence.succeeded()) << m_sequence.report().outcome().toStdString();
    EXPECT_TRUE(launched());
}

} // namespace
