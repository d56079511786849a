#pragma once

#include "shell/dsp/UnitScatter.h"

namespace jx::fet
{
/** How far one physical unit's FET circuit departs from nominal. */
struct FetUnitTolerances
{
    double asymmetry = 0.0;
    double pinchOff = 0.0;
    double threshold = 0.0;

    bool operator== (const FetUnitTolerances&) const = default;
};

/** The tolerance set of unit 1..8 (clamped). */
[[nodiscard]] FetUnitTolerances unitToleranceRow (int unit) noexcept;

/** The unit whose tolerances the right channel drifts towards (the rack's rule). */
using jx::partnerUnit;

/** Tolerances of a stereo pair of channels. */
struct FetTolerancePair
{
    FetUnitTolerances left;
    FetUnitTolerances right;
};

/** The left channel runs the unit itself; the right one blends towards the partner unit by
    pairDrift (0..1) and is then transformed, so the two channels never match exactly. */
[[nodiscard]] FetTolerancePair stereoUnitTolerances (int unit, double pairDrift) noexcept;
} // namespace jx::fet
