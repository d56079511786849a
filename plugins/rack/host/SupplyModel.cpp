/*
 * Holds the arithmetic of the supply model, free of state and shared memory. The caller sums the
 * unit loads, feeds the sum to the sag and ripple targets and smooths towards them with
 * blockSmoothing; busbarDrops works from the loads by position instead. Inputs are bounded on the
 * way in so that bad numbers from a slot cannot spread into the results.
 */
#include "SupplyModel.h"

#include <algorithm>
#include <cmath>

namespace jx::rack
{
namespace
{
    // Loads are summed over eight slots and scaled by 1/8.
    constexpr double kSlotScale = 0.125;

    double clampSetting (double value, double upper) noexcept
    {
        return boundedInput (value, upper);
    }
} // namespace

double boundedInput (double value, double upper) noexcept
{
    // Written so that NaN fails the first test.
    if (! (value > 0.0))
        return 0.0;
    return std::min (value, upper);
}

double unitLoad (float levelDraw, float level, float idleDraw, float draw) noexcept
{
    const auto perLevel = boundedInput (levelDraw, LoadBounds::constant);
    const auto idle = boundedInput (idleDraw, LoadBounds::constant);
    return (perLevel * boundedInput (level, LoadBounds::level) + idle) * boundedInput (draw, LoadBounds::draw);
}

double blockSmoothing (int blockSize, double sampleRate) noexcept
{
    if (blockSize <= 0 || ! (sampleRate > 0.0))
        return 1.0;
    return std::exp (-double (blockSize) / (sampleRate * 0.02));
}

double sagTarget (const SupplySettings& settings, double loadSum) noexcept
{
    const auto k = settings.broadcast ? 0.15 : 0.10;
    // Console with crosstalk 0.5, sag 1 and a load sum of 8 gives 0.10 × 0.5 × 1 × 8 × 0.125 =
    // 0.05, so the target is 0.95.
    const auto depth = k * clampSetting (settings.crosstalk, 1.0) * clampSetting (settings.sag, 8.0)
                     * std::max (0.0, loadSum) * kSlotScale;
    return std::isfinite (depth) ? std::max (0.25, 1.0 - depth) : 0.25;
}

double rippleTarget (const SupplySettings& settings, double loadSum) noexcept
{
    const auto perUnit = settings.broadcast ? 0.048 : 0.024;
    const auto level = perUnit * clampSetting (settings.ripple, 8.0) * std::max (0.0, loadSum) * kSlotScale;
    return std::isfinite (level) ? level : 0.0;
}

std::array<float, kRackPositions> busbarDrops (const std::array<double, kRackPositions>& loadAtPosition,
                                               double busbarSetting) noexcept
{
    std::array<double, kRackPositions> downstream {};
    double carried = 0.0;

    // Running from the last position up, each entry gathers its own load and those of the
    // positions after it.
    for (int i = kRackPositions; --i >= 0;)
    {
        carried += boundedInput (loadAtPosition[(size_t) i], 1.0e6);
        downstream[(size_t) i] = carried;
    }

    const auto perSegment = clampSetting (busbarSetting, 8.0) * 0.01;
    std::array<float, kRackPositions> drops {};
    double drop = 0.0;

    // Eight loads of 1 at setting 1 give a drop of 0.01 at position 0, 0.01875 at position 1 and
    // 0.045 at position 7. The clamp limits what one segment can add.
    for (int p = 0; p < kRackPositions; ++p)
    {
        drop += perSegment * std::clamp (downstream[(size_t) p] * kSlotScale, 0.0, 1.0);
        drops[(size_t) p] = (float) drop;
    }

    return drops;
}

int64_t stepTolerance (int blockSize, double sampleRate) noexcept
{
    const auto fromRate = isPlausibleSampleRate (sampleRate) ? int64_t (sampleRate * 0.1) : 0;
    return std::max (int64_t (2) * std::max (0, blockSize), fromRate);
}

bool withinSamples (int64_t a, int64_t b, int64_t tolerance) noexcept
{
    if (tolerance < 0)
        return false;
    // Subtracting as unsigned keeps the gap exact even between the lowest and highest int64, where
    // a signed difference overflows.
    const auto difference = a >= b ? uint64_t (a) - uint64_t (b) : uint64_t (b) - uint64_t (a);
    return difference <= uint64_t (tolerance);
}

bool isPlausibleSampleRate (double rate) noexcept
{
    // NaN fails the comparison, so it is refused without a separate test.
    return rate >= 1.0 && rate <= 10.0e6;
}
} // namespace jx::rack
