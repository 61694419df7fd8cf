#include "app/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

TickSource steadyTickSource()
{
    return [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    };
}

void busyWait(std::uint32_t ms, const TickSource &ticks)
{
    if (ms == 0)
        return;
    // Slices of at most 10 ms keep the wait honest when the tick source jumps, and cost
    // almost no processor time compared with polling the counter.
    constexpr std::uint32_t kSliceMs = 10;
    const std::uint32_t start = ticks();
    for (std::uint32_t elapsed = 0; elapsed < ms; elapsed = ticks() - start)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms - elapsed, kSliceMs)));
}

Clock Clock::steady()
{
    return {steadyTickSource(), [](std::uint32_t ms) { busyWait(ms); }};
}

Clock VirtualClock::clock()
{
    return {[this] { return m_now; }, [this](std::uint32_t ms) { m_now += ms; }};
}
