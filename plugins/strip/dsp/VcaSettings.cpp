/*
 * Turns a slot's raw controls into an engine configuration: numbers are replaced when not finite
 * and then clamped, and choice indices are clamped before they read a table.
 */
#include "VcaSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace jx::strip
{
namespace
{
double inRange (float value, float fallback, double low, double high) noexcept
{
    // The finite test comes first because std::clamp hands NaN straight back. An infinity takes
    // the fallback too, not the nearer limit.
    return std::clamp ((double) (std::isfinite (value) ? value : fallback), low, high);
}

template <size_t size>
double choice (const std::array<double, size>& table, int index) noexcept
{
    return table[(size_t) std::clamp (index, 0, (int) size - 1)];
}
} // namespace

VcaSettings VcaSettings::fromControls (const CompSlotControls& c) noexcept
{
    const CompSlotControls defaults;
    VcaSettings s;
    s.law = std::clamp (c.vcamodel, 0, 1);
    s.cell = std::clamp (c.vcacell, 0, 1);
    s.threshold = inRange (c.vcathresh, defaults.vcathresh, -60.0, 0.0);
    s.ratio = inRange (c.vcaratio, defaults.vcaratio, 1.0, 100.0);
    s.attack = choice (vca::attackMs, c.vcaattack);
    // Auto is index 4, one past the four release times, so choice clamps it to the last, 1.2 s,
    // and autoRelease alone tells it from index 3.
    const auto release = std::clamp (c.vcarelease, 0, vca::autoReleaseChoice);
    s.release = choice (vca::releaseSeconds, release);
    s.autoRelease = release == vca::autoReleaseChoice;
    s.overEasy = c.vcaknee == 1;
    s.sidechainHz = choice (vca::sidechainHz, c.vcaschpf);
    s.feedthrough = inRange (c.vcafeedthrough, defaults.vcafeedthrough, 0.0, 2.0);
    s.symmetry = inRange (c.vcasymmetry, defaults.vcasymmetry, -1.0, 1.0);
    s.unit = std::clamp (c.unit, 1, 8);
    s.pair = inRange (c.pair, defaults.pair, 0.0, 1.0);
    return s;
}
} // namespace jx::strip
