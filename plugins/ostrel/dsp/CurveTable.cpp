/*
 * Turns ratio choices and dial positions into curve indices, times and ratios, and brings settings
 * into their valid ranges.
 */
#include "CurveTable.h"

#include <algorithm>
#include <cmath>

namespace jx::ostrel
{
namespace
{
double clampFinite (double x, double lo, double hi, double fallback) noexcept
{
    // The finite test comes first because std::clamp would hand a NaN straight through.
    return std::isfinite (x) ? std::clamp (x, lo, hi) : fallback;
}

double dialMap (double lo, double hi, double dial) noexcept
{
    // Needs lo above zero. From 0.05 to 30, dial 5 gives 0.05 * sqrt (600), about 1.22.
    return lo * std::pow (hi / lo, clampFinite (dial, 0.0, 10.0, 5.0) / 10.0);
}
} // namespace

int curveIndexFor (int ratioIndex, bool british) noexcept
{
    const int ratio = std::clamp (ratioIndex, 0, numRatios - 1);
    return british && ratio == 0 ? britishCurve : ratio;
}

double effectiveAttackMs (const CurveRow& row, double dial) noexcept
{
    return dialMap (row.attackMinMs, row.attackMaxMs, dial);
}

double effectiveReleaseSeconds (const CurveRow& row, double dial, bool british, int ratioIndex) noexcept
{
    const double seconds = dialMap (row.releaseMinS, row.releaseMaxS, dial);
    return british && ratioIndex != 0 ? seconds * 0.28 : seconds;
}

double ratioForSlope (double slope) noexcept
{
    // Slope 0.75 gives 4; the cut-off avoids dividing by zero at slope 1.
    return slope >= 0.9995 ? 1.0e9 : 1.0 / (1.0 - slope);
}

CurveSettings sanitised (CurveSettings s) noexcept
{
    s.ratioIndex = std::clamp (s.ratioIndex, 0, numRatios - 1);
    s.audioMode = std::clamp (s.audioMode, 0, 2);
    s.attack = clampFinite (s.attack, 0.0, 10.0, 5.0);
    s.release = clampFinite (s.release, 0.0, 10.0, 5.0);
    s.distortionTrim = clampFinite (s.distortionTrim, 0.5, 2.0, 1.0);
    return s;
}
} // namespace jx::ostrel
