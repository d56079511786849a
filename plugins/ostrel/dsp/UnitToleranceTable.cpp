/*
 * Derives both channels' tolerances from one unit number: the left takes its table row unchanged,
 * the right a blend towards the partner's row, then scaled per value.
 */
#include "UnitToleranceTable.h"
#include "shell/dsp/UnitScatter.h"

#include <algorithm>

namespace jx::ostrel
{
UnitPair tolerancesForUnit (int unit, float pairDrift) noexcept
{
    const int u = std::clamp (unit, 1, 8);
    const auto& own = unitToleranceTable[(std::size_t) (u - 1)];
    const auto& partner = unitToleranceTable[(std::size_t) (partnerUnit (u) - 1)];
    const double p = (double) pairDrift;

    const auto drift = [p] (double mine, double theirs)
    {
        // Negated so that a NaN drift, like zero or less, keeps the unit's own value.
        if (! (p > 0.0))
            return mine;
        if (p >= 1.0)
            return theirs;
        return mine + (theirs - mine) * p;
    };

    // The right channel's parts never match the left exactly, even in a matched pair.
    UnitTolerances right;
    right.a = 0.85 * drift (own.a, partner.a) + 0.05;
    right.b = 1.1 * drift (own.b, partner.b);
    right.c = -0.9 * drift (own.c, partner.c);
    right.d = 1.05 * drift (own.d, partner.d);
    return { own, right };
}
} // namespace jx::ostrel
