#pragma once

#include <array>
#include <cmath>

namespace jx::tape
{
/**
    The Langevin function L(x) = coth x - 1/x and its slope, tabled once per process over 0..30
    (4096 steps) for the hysteresis solver. Each entry keeps its step to the next one, so a lookup
    is one multiply-add per function. Built by a thread-safe static initialisation on first use.
*/
struct LangevinTables
{
    static constexpr int size = 4096;
    static constexpr double range = 30.0;
    static constexpr double stepsPerUnit = size / range;

    struct Entry
    {
        double value, valueStep, slope, slopeStep;
    };

    std::array<Entry, size + 1> entries {};

    /** The same samples packed tighter for the record solver: value then slope for each x_i
        (steps are taken from the next pair), half the footprint in cache. */
    alignas (64) std::array<double, 2 * (size + 1)> packed {};

    static const LangevinTables& get();

    /** The exact functions the table samples (series near 0, where the closed forms cancel). */
    static double langevin (double x) noexcept;
    static double langevinSlope (double x) noexcept;

    /** L(x) and L'(x) by linear interpolation; the asymptotic forms from |x| = 30 on. */
    void lookup (double x, double& value, double& slope) const noexcept
    {
        // Past the table the asymptotic forms; the index is held inside so both paths can be
        // computed without a branch and the right one selected.
        const double magnitude = std::abs (x);
        const double q = std::min (magnitude, range) * stepsPerUnit;
        const int i = std::min ((int) q, size - 1);
        const double f = q - (double) i;
        const auto& e = entries[(size_t) i];
        const bool inside = magnitude < range;
        const double far = std::max (magnitude, range);
        value = std::copysign (inside ? e.value + e.valueStep * f : 1.0 - 1.0 / far, x);
        slope = inside ? e.slope + e.slopeStep * f : 1.0 / (far * far);
    }

private:
    LangevinTables();
};
} // namespace jx::tape
