#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace jx::rack::test
{
/** A play head that every peer derives from one shared clock, so separate processes are in step:
    position = (now − epoch) at 48 kHz. epoch < 0 means the transport is stopped. */
struct SharedClockPlayHead : juce::AudioPlayHead
{
    explicit SharedClockPlayHead (int64_t epochMilliseconds) : epoch (epochMilliseconds) {}

    juce::Optional<PositionInfo> getPosition() const override;

    int64_t epoch;
};

/** Runs `block` at the pace of 512-sample blocks at 48 kHz, printing `report()` every 50 ms,
    until the process is killed or `seconds` have passed. */
template <typename Block, typename Report>
void runInRealTime (double seconds, Block&& block, Report&& report)
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const auto period = std::chrono::microseconds (10667);
    auto next = start;
    auto nextReport = start;

    while (clock::now() - start < std::chrono::duration<double> (seconds))
    {
        block();
        if (clock::now() >= nextReport)
        {
            std::printf ("%s\n", report().c_str());
            std::fflush (stdout);
            nextReport += std::chrono::milliseconds (50);
        }
        next += period;
        std::this_thread::sleep_until (next);
    }
}
} // namespace jx::rack::test
