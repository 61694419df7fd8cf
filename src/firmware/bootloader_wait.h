// The boot loader an update writes (step 5 of flashing_sequence.h). USB discovery reports
// it when it arrives, with its controller (its USB product id) and its USB bus path, and
// when it leaves; the update writes the one that arrived, never the one identified before.
// The wait for it has no time limit: a poll every kPollMs, handling events, until the boot
// loader is there, stop() ends the wait, or a device whose application is still connected
// after kLeavePolls polls shows that "*U" did not take it.
#pragma once

#include "app/clock.h"
#include "device/device_types.h"

#include <QString>
#include <cstdint>
#include <functional>

class FlashingReport;
struct FlashPlan;

class BootloaderWait
{
public:
    static constexpr std::uint32_t kPollMs = 1000;
    // A device leaves its application at once on "*U"; one still there after this many
    // polls did not take the command.
    static constexpr int kLeavePolls = 5;

    enum class End {
        Arrived,
        Stopped,             // by stop()
        StayedInApplication, // the device did not take "*U"
    };

    // Set when a boot loader has arrived, cleared when it leaves or an update starts.
    bool ready() const { return m_ready; }
    // The USB bus path of the boot loader that arrived; empty when unknown.
    const QString &busPath() const { return m_busPath; }

    void arrived(Microcontroller controller, const QString &busPath);
    void left() { m_ready = false; }
    // "*U" is about to be sent: no boot loader is known until one arrives.
    void forget();
    // Ends the wait at its next poll; clearStop before each run.
    void stop() { m_stopped = true; }
    void clearStop() { m_stopped = false; }

    // Polls until the boot loader is there: each poll waits kPollMs through pollWait, then
    // appends a "." to the report's first log line. applicationConnected: empty, or right
    // after "*U" whether the device's application is still connected.
    End wait(const Clock::Wait &pollWait, FlashingReport &report,
             const std::function<bool()> &applicationConnected);
    // What the user is told when the wait ended without a boot loader.
    static QString endText(End end);
    // Aims plan at the boot loader that arrived: its controller, when known, and its bus path.
    void aim(FlashPlan &plan) const;

private:
    bool m_ready = false;
    bool m_stopped = false;
    Microcontroller m_controller = nocontroller;
    QString m_busPath;
};
