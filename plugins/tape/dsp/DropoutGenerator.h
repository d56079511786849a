#pragma once

#include <cstdint>

namespace jx::tape
{
/**
    Brief level dips where the oxide lets go: events 4..30 ms long, 12..80 % deep (sine-squared
    shape), spaced 0.45..1.55 times the mean interval of the rate.
*/
class DropoutGenerator
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }
    void seed (std::uint32_t value) noexcept { state = value == 0 ? 0x6d2b79f5u : value; }

    /** Leaves any event and draws the next start for the rate. */
    void restart() noexcept;
    void schedule (double eventsPerSecond) noexcept;
    void setRate (double eventsPerSecond) noexcept;

    /** The gain for this sample, 0.2..1. */
    double next() noexcept;

    double rate() const noexcept { return eventsPerSecond; }
    double reduction() const noexcept { return currentReduction; }
    bool inEvent() const noexcept { return active; }

private:
    double sampleRate = 48000.0;
    double eventsPerSecond = 0.0;
    double depth = 0.0;
    double currentReduction = 0.0;
    std::uint32_t state = 0x6d2b79f5u;
    std::int32_t countdown = 0;
    std::int32_t position = 0;
    std::int32_t length = 0;
    bool active = false;
};
} // namespace jx::tape
