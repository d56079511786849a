#pragma once

#include "CurveState.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace jx::ostrel
{
/** The four per-unit deviations: colour drive (a), time constants (b), British threshold (c),
    band-filter corners (d). */
struct UnitTolerances
{
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;

    bool operator== (const UnitTolerances&) const = default;
};

/**
    One audio channel of the curve compressor: two curve states, of which one runs, and both
    while a change of curve, British mode or unit crossfades over 30 ms. The new state starts at
    the gain reduction of the one that dominates the output, so the change does not pump.
*/
class CurveChannel
{
public:
    static constexpr double maximumSupply = 2.0;

    /** Rate R of the engine (the oversampled rate); the next update loads state A afresh. */
    void prepare (double sampleRate) noexcept;

    /** Once a block: a new curve or unit starts a crossfade, everything else goes to the
        active state at once. */
    void update (const CurveSettings& settings) noexcept;

    /** One engine sample: link glide, active state, and the fading state while it runs. */
    double processSample (double x) noexcept
    {
        linkCurrent += std::clamp (linkTarget - linkCurrent, -0.001, 0.001);
        const double cross = 0.5 * linkCurrent * crossDetector;
        double out = states[(std::size_t) active].processSample (x, linkCurrent, cross);

        if (remaining > 0)
        {
            const double w = (double) remaining / (double) length;
            out = out * (1.0 - w) + states[(std::size_t) (1 - active)].processSample (x, linkCurrent, cross) * w;
            --remaining;
        }
        return out;
    }

    /** After both channels of a stereo sample: each side hears the other's detector. */
    static void exchangeDetectors (CurveChannel& left, CurveChannel& right) noexcept
    {
        left.crossDetector = right.activeState().detectorSignal;
        right.crossDetector = left.activeState().detectorSignal;
    }

    /** Image link: both sides take the larger reduction, the fading state too. */
    static void linkImage (CurveChannel& left, CurveChannel& right) noexcept;

    /** The chassis supply gain (1 nominal); non-finite means nominal, the rest is held in
        0..maximumSupply so the supply factor stays positive. */
    void setSupplyGain (double gain) noexcept;
    [[nodiscard]] double supplyGain() const noexcept { return supply; }

    void setTolerances (const UnitTolerances& t) noexcept { tolerances = t; }
    [[nodiscard]] const UnitTolerances& unitTolerances() const noexcept { return tolerances; }

    void setLinkTarget (double target) noexcept { linkTarget = std::clamp (target, 0.0, 1.0); }

    [[nodiscard]] const CurveState& activeState() const noexcept { return states[(std::size_t) active]; }
    [[nodiscard]] const CurveState& state (int index) const noexcept { return states[(std::size_t) (index & 1)]; }
    [[nodiscard]] int activeIndex() const noexcept { return active; }
    [[nodiscard]] int crossfadeRemaining() const noexcept { return remaining; }
    [[nodiscard]] int crossfadeLength() const noexcept { return length; }
    [[nodiscard]] double crossDetectorValue() const noexcept { return crossDetector; }
    [[nodiscard]] double linkValue() const noexcept { return linkCurrent; }

private:
    friend class CurveState;   // loadCurve records what it applied

    CurveState& mutableActive() noexcept { return states[(std::size_t) active]; }

    double supply = 1.0;
    UnitTolerances tolerances;
    std::array<CurveState, 2> states {};

    int lastCurve = 3;
    bool lastBritish = false;
    UnitTolerances lastTolerances;

    int active = 0, remaining = 0, length = 0;
    double rate = 96000.0;
    double crossDetector = 0.0;
    double linkCurrent = 0.0, linkTarget = 0.0;
    bool initialised = false;
};
} // namespace jx::ostrel
