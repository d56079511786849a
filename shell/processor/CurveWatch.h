#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace jx
{
/**
    When one probed curve is due for a new measurement, from the fingerprint of its parameters
    taken once per probe pass. A curve is measured when its fingerprint differs from the one last
    measured: at once, or - for curves whose sweep is long - only once the fingerprint has held
    for one pass, so a control being moved is not swept at every pass. Clearing the measured
    fingerprint (any thread) asks for a new measurement of unchanged settings.
*/
class CurveWatch
{
public:
    enum class Timing { atOnce, onceStill };

    explicit CurveWatch (Timing when = Timing::atOnce) noexcept : timing (when) {}

    /** One pass with this fingerprint (probe thread): true when the curve is to be measured now;
        the fingerprint then counts as measured. */
    bool isDue (std::uint64_t fingerprint) noexcept
    {
        const auto previous = std::exchange (seenLastPass, fingerprint);
        if (fingerprint == measured.load())
            return false;
        if (timing == Timing::onceStill && fingerprint != previous)
            return false;
        measured.store (fingerprint);
        return true;
    }

    /** Forgets what was measured, so the next pass measures (any thread). */
    void forget() noexcept { measured.store (0); }

private:
    Timing timing;
    std::atomic<std::uint64_t> measured { 0 };
    std::uint64_t seenLastPass = 0;   // probe thread only
};
} // namespace jx
