// The core's one clock: a millisecond tick counter and a blocking wait that handles no
// events. Every fixed wait and every deadline of the core goes through a Clock, so tests of
// pure logic and the fuzz targets run on a VirtualClock instead of sleeping through real
// device timeouts.
#pragma once

#include <cstdint>
#include <functional>

// A millisecond tick counter as a 32-bit value that may wrap.
using TickSource = std::function<std::uint32_t()>;
TickSource steadyTickSource();
// Blocks for at least ms milliseconds without handling any event; sleeps in short
// slices instead of spinning a core. Correct across a wrap of the tick counter.
void busyWait(std::uint32_t ms, const TickSource &ticks = steadyTickSource());

struct Clock {
    using Wait = std::function<void(std::uint32_t ms)>;

    TickSource ticks;
    Wait wait;

    // Real time: steady ticks and BusyWait.
    static Clock steady();
};

// Time that moves only when something waits on it or a test advances it. Its Clock
// refers to this object, which must outlive every user of it.
class VirtualClock
{
public:
    Clock clock();
    std::uint32_t now() const { return m_now; }
    void advance(std::uint32_t ms) { m_now += ms; }

private:
    std::uint32_t m_now = 0;
};
