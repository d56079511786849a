/*
 * Turns raw control values into ones the circuits can run with, and derives the ratio-button and
 * knee figures. Snapping sanitizes first, then applies the selected model's steps, limits and
 * forced switches, and last the clamps shared by all models. The functions keep no state, so equal
 * input gives equal output.
 */
#include "plugins/fet/dsp/FetSettings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

namespace jx::fet
{
namespace
{
constexpr std::array detectorNetwork { 47000.0, 56000.0, 56000.0, 68000.0, 56000.0 };
constexpr std::array thresholdNetwork { 150.0, 470.0, 560.0, 1500.0, 2200.0 };
// A higher knee number gives a narrower, harder knee.
constexpr std::array germaniumKnees { 12.0, 8.0, 5.0, 3.0, 1.5, 0.3 };

constexpr std::array crushRatios { 1.0, 2.0, 3.0, 5.0, 10.0, 20.0 };
constexpr std::array crushAttacks { 0.25, 2.5, 25.0 };
constexpr std::array crushReleases { 25.0, 50.0, 100.0, 200.0, 400.0, 800.0, 1600.0, 3200.0 };
constexpr std::array germaniumHighPasses { 0.0, 30.0, 60.0, 90.0, 150.0, 300.0 };

// A tie keeps the earlier (smaller) candidate.
double snapToNearest (double value, std::span<const double> candidates) noexcept
{
    double best = candidates.front();
    for (const double candidate : candidates.subspan (1))
        if (std::abs (value - candidate) < std::abs (value - best))
            best = candidate;
    return best;
}

double crushThreshold (double thresh) noexcept
{
    // The 4 dB offset puts the result between -24 and -4 dB: -9 becomes -5, rounds to -6 and
    // returns -10.
    const double t = std::clamp (thresh + 4.0, -20.0, 0.0);
    return 2.0 * std::round (t / 2.0) - 4.0;   // 2 dB steps, halves away from zero
}

template <std::size_t N>
double sum (const std::array<double, N>& sections, int first, int last) noexcept
{
    double total = 0.0;
    for (int i = first; i <= last; ++i)
        total += sections[(std::size_t) i];
    return total;
}

template <std::size_t N>
double tapRatio (const std::array<double, N>& sections, int lo, int hi) noexcept
{
    // Sections lo + 1 to hi are left out of both sums because they are shorted. With all four
    // buttons pressed, the detector ratio is 47000 / (47000 + 56000), about 0.456, against 47000 /
    // 283000, about 0.166, for r4 alone.
    const double below = sum (sections, 0, lo);
    return below / (below + sum (sections, hi + 1, (int) N - 1));
}
} // namespace

FetSettings sanitizeFetSettings (const FetSettings& settings) noexcept
{
    const FetSettings defaults;
    FetSettings s = settings;
    s.model = std::clamp (s.model, fetModel::fet76, fetModel::precision);
    s.stage = std::clamp (s.stage, fetStage::classA, fetStage::triode);

    // Must list every double in FetSettings: std::clamp lets NaN through, so the later clamps
    // would not catch one. Infinities also become the default, not the nearest limit.
    for (auto field : { &FetSettings::ratio, &FetSettings::thresh, &FetSettings::attack,
                        &FetSettings::release, &FetSettings::bias, &FetSettings::gatethresh,
                        &FetSettings::gaterel, &FetSettings::schpf, &FetSettings::drive })
        if (! std::isfinite (s.*field))
            s.*field = defaults.*field;

    return s;
}

FetSettings snapFetSettings (const FetSettings& settings) noexcept
{
    FetSettings s = sanitizeFetSettings (settings);

    switch (s.model)
    {
        case fetModel::fet76:
            s.attack = std::clamp (s.attack, 0.02, 0.8);
            s.release = std::clamp (s.release, 50.0, 1100.0);
            s.autorel = s.dirty = s.limiter = s.gateon = false;
            break;

        case fetModel::crush760:
            s.ratio = snapToNearest (s.ratio, crushRatios);
            s.attack = snapToNearest (s.attack, crushAttacks);
            s.release = snapToNearest (s.release, crushReleases);
            s.thresh = crushThreshold (s.thresh);
            // Only two gate releases exist here; 900 ms is the switch point between them.
            s.gaterel = s.gaterel < 900.0 ? 25.0 : 5000.0;
            s.dirty = s.atkoff = false;
            s.stage = fetStage::pushPull;
            break;

        case fetModel::germanium:
            s.ratio = std::clamp (s.ratio, 1.5, 10.0);
            s.attack = std::clamp (s.attack, 0.5, 30.0);
            s.release = std::clamp (s.release, 100.0, 3000.0);
            s.schpf = snapToNearest (s.schpf, germaniumHighPasses);
            s.atkoff = s.autorel = s.limiter = s.gateon = false;
            s.stage = fetStage::classA;
            break;

        default: // precision
            // Only switches are forced here; ratio, attack, release and schpf keep their sanitized
            // values.
            s.atkoff = s.autorel = s.coloron = s.dirty = s.limiter = s.gateon = false;
            break;
    }

    s.knee = std::clamp (s.knee, 1, 6);
    s.thresh = std::clamp (s.thresh, -60.0, 0.0);
    s.gatethresh = std::clamp (s.gatethresh, -80.0, -20.0);
    s.bias = std::clamp (s.bias, -1.0, 1.0);
    return s;
}

RatioNetwork ratioButtonNetwork (bool r4, bool r8, bool r12, bool r20) noexcept
{
    const std::array pressed { r4, r8, r12, r20 };
    int lo = -1, hi = -1;
    for (int i = 0; i < (int) pressed.size(); ++i)
    {
        if (! pressed[(std::size_t) i])
            continue;
        if (lo < 0)
            lo = i;
        hi = i;
    }

    // With no button down there is no tap to compute, so both factors stay zero and any stays
    // false.
    if (lo < 0)
        return {};

    // Several pressed buttons short the taps between the lowest and the highest one.
    return { 34.0 * tapRatio (detectorNetwork, lo, hi),
             11.0 * tapRatio (thresholdNetwork, lo, hi),
             true };
}

double germaniumKneeDb (int knee) noexcept
{
    // Clamps for itself, so an unsnapped knee cannot index outside the table; knee 3 reads entry
    // 2, 5 dB.
    return germaniumKnees[(std::size_t) (std::clamp (knee, 1, 6) - 1)];
}
} // namespace jx::fet
