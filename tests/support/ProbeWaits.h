#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace jx::test
{
/** How long a destroyed probe may take to stop: half the owner's 4 s wait, so a probe that ever
    needs the wait's end (and so a killed thread) fails, with room for sanitizer builds, in which
    preparing the private slots alone takes a few hundred milliseconds. */
constexpr auto stopBound = std::chrono::seconds (2);

/** Waits until `condition` holds; false when it still does not after a generous bound (a probe
    pass is 250 ms, a sweep well under a second even under a sanitizer). */
template <typename Condition>
bool eventually (Condition&& condition, int boundSeconds = 60)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (boundSeconds);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** Waits until the probe has finished `count` more enabled passes. */
template <typename Probe>
bool passesGo (const Probe& probe, int count)
{
    const auto target = probe.passes() + count;
    return eventually ([&] { return probe.passes() >= target; });
}
} // namespace jx::test
