#pragma once

#include "ProbeWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace jx::test
{
/** Constructs a curve probe with `makeProbe (lifetime)`, enables it, lets it run a random 0 to
    300 ms - so it ends idle, mid-pass, mid-prepare or mid-sweep - and destroys it, 200 times.
    Each destroy must return within stopBound: a probe that waits out a sweep, or needs its
    owner's stop wait, fails. `makeProbe` may move a parameter first, so each lifetime has a
    new curve to sweep. */
template <typename MakeProbe>
void expectPromptStopsOverLifetimes (unsigned seed, MakeProbe&& makeProbe)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> milliseconds (0, 300);
    const auto loopStart = std::chrono::steady_clock::now();

    for (int i = 0; i < 200; ++i)
    {
        auto probe = makeProbe (i);
        probe->enable();
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds (random)));

        const auto destroyStart = std::chrono::steady_clock::now();
        probe.reset();
        ASSERT_LT (std::chrono::steady_clock::now() - destroyStart, stopBound) << "lifetime " << i;
    }
    EXPECT_LT (std::chrono::steady_clock::now() - loopStart, std::chrono::seconds (200));
}
} // namespace jx::test
