/*
 * Derives the circuit deviations of one unit, or of a stereo pair, from a fixed table of eight
 * rows, without keeping state between calls.
 */
#include "plugins/fet/dsp/FetUnitTolerances.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jx::fet
{
namespace
{
constexpr std::array<FetUnitTolerances, 8> unitToleranceTable { {
    { 0.0, 0.0, 0.0 },
    { 0.008, -0.06, 0.02 },
    { -0.006, 0.09, -0.03 },
    { 0.014, -0.12, 0.045 },
    { -0.01, 0.05, 0.06 },
    { 0.02, -0.16, -0.055 },
    { -0.014, 0.13, 0.035 },
    { 0.01, -0.04, -0.015 },
} };

double blend (double a, double b, double p) noexcept
{
    // Values of p outside 0..1 give the nearer end exactly, so no blend overshoots its two rows.
    if (p <= 0.0)
        return a;
    if (p >= 1.0)
        return b;
    return a + (b - a) * p;
}
} // namespace

FetUnitTolerances unitToleranceRow (int unit) noexcept
{
    return unitToleranceTable[(std::size_t) (std::clamp (unit, 1, 8) - 1)];
}

FetTolerancePair stereoUnitTolerances (int unit, double pairDrift) noexcept
{
    const auto own = unitToleranceRow (unit);
    const auto partner = unitToleranceRow (partnerUnit (unit));
    // NaN fails both range tests in blend and would spread into the tolerances, so it counts as no
    // drift.
    const double p = std::isnan (pairDrift) ? 0.0 : pairDrift;

    FetTolerancePair pair;
    pair.left = own;
    // The offset parts the channels even where scaling alone can't: unit 1 without drift is all
    // zeros, yet the right asymmetry becomes 0 * 0.7 - 0.003 = -0.003.
    pair.right.asymmetry = blend (own.asymmetry, partner.asymmetry, p) * 0.7 - 0.003;
    pair.right.pinchOff = blend (own.pinchOff, partner.pinchOff, p) * 1.1;
    pair.right.threshold = -(blend (own.threshold, partner.threshold, p) * 0.8);
    return pair;
}
} // namespace jx::fet
