#pragma once

#include "plugins/ostrel/dsp/CurveChannel.h"

#include <array>

namespace jx::ostrel
{
/** How each of the eight units deviates from the calibrated one (unit 1). */
inline constexpr std::array<UnitTolerances, 8> unitToleranceTable { {
    { 0.0, 0.0, 0.0, 0.0 },
    { 0.45, -0.3, 0.35, -0.2 },
    { -0.35, 0.55, -0.6, 0.45 },
    { 0.8, -0.65, 0.85, -0.55 },
    { -0.55, 0.35, 0.5, 0.75 },
    { 1.0, -0.85, -1.0, -0.85 },
    { -0.75, 0.7, 0.65, 0.3 },
    { 0.3, -0.15, -0.25, 0.15 },
} };

/** Left and right tolerances of a unit (1..8) and its pair drift (0 = matched pair, 1 = the
    right channel is built from the partner unit's parts). */
struct UnitPair
{
    UnitTolerances left, right;
};

[[nodiscard]] UnitPair tolerancesForUnit (int unit, float pairDrift) noexcept;
} // namespace jx::ostrel
