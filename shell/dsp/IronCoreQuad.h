#pragma once

#include "shell/dsp/IronCore.h"

#include <array>
#include <cstdint>
#include <limits>

namespace jx
{
/**
    Four iron cores stepped together, lane by lane bit for bit IronCore::step (the same
    operations as stepPair, four wide). A core's step waits on its own last result, so a long
    run of samples is latency bound: several of these side by side keep the processor busy.
    Load from the cores, step a run, store back.
*/
struct IronCoreQuad
{
    DoubleQuad magnetisation {};
    DoubleQuad lastField {};

    void load (const std::array<IronCore, 4>& cores) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            magnetisation[k] = cores[(size_t) k].magnetisation;
            lastField[k] = cores[(size_t) k].lastField;
        }
    }

    void store (std::array<IronCore, 4>& cores) const noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            cores[(size_t) k].magnetisation = magnetisation[k];
            cores[(size_t) k].lastField = lastField[k];
        }
    }

    /** One step of every lane toward `field` (taken by reference: no wide value crosses a call). */
    [[gnu::always_inline]] inline void step (const DoubleQuad& field) noexcept;
};

namespace iron_detail
{
// Wide values only ever pass by reference here: a plain build would otherwise warn about the
// AVX calling convention, though every call is inlined.
inline constexpr DoubleQuad quadZero {};
inline constexpr QuadMask quadNoSign = QuadMask {} + std::numeric_limits<std::int64_t>::max();

/** interpolatePair, four wide. */
[[gnu::always_inline]] inline void interpolateQuad (const DoubleQuad& x, DoubleQuad& value, DoubleQuad& slope) noexcept
{
    const double* values = langevinData.data();
    const double* slopes = values + IronCore::tableSize;
    const DoubleQuad magnitude = (DoubleQuad) ((QuadMask) x & quadNoSign);
    const DoubleQuad sign = x < 0.0 ? (quadZero - 1.0) : (quadZero + 1.0);

    const QuadMask inRange = magnitude < IronCore::tableRange;
    const DoubleQuad d = inRange ? magnitude * entriesPerUnit : quadZero;
    int index[4];
    DoubleQuad whole, lowValue, highValue, lowSlope, highSlope;

    for (int k = 0; k < 4; ++k)
    {
        index[k] = std::min ((int) d[k], lastEntry - 1);
        whole[k] = (double) index[k];
    }

    for (int k = 0; k < 4; ++k)
    {
        lowValue[k] = values[index[k]];
        highValue[k] = values[index[k] + 1];
        lowSlope[k] = slopes[index[k]];
        highSlope[k] = slopes[index[k] + 1];
    }

    const DoubleQuad f = d - whole;
    value = inRange ? sign * (lowValue + (highValue - lowValue) * f) : sign * values[lastEntry];
    slope = inRange ? lowSlope + (highSlope - lowSlope) * f : (quadZero + slopes[lastEntry]);
}
} // namespace iron_detail

inline void IronCoreQuad::step (const DoubleQuad& field) noexcept
{
    using namespace iron_detail;
    using Limits = std::numeric_limits<double>;

    const DoubleQuad m = magnetisation;
    const DoubleQuad last = lastField;
    const DoubleQuad fieldSize = (DoubleQuad) ((QuadMask) field & quadNoSign);
    const QuadMask moves = ((field < last) | (field > last)) & (fieldSize <= Limits::max());

    const DoubleQuad effectiveField = (field + IronCore::coupling * m) * inverseShape;
    DoubleQuad value, langevinSlope;
    interpolateQuad (effectiveField, value, langevinSlope);

    const DoubleQuad distance = IronCore::saturation * value - m;
    const DoubleQuad direction = field > last ? (quadZero + 1.0) : (quadZero - 1.0);

    DoubleQuad q = direction * irreversibleWeight * IronCore::pinning - IronCore::coupling * distance;
    const DoubleQuad qSize = (DoubleQuad) ((QuadMask) q & quadNoSign);
    q = qSize < 0.001 ? (q < 0.0 ? (quadZero - 0.001) : (quadZero + 0.001)) : q;

    const DoubleQuad reversible = langevinSlope * reversibleGain;
    const DoubleQuad feedback = 1.0 - langevinSlope * reversibleFeedback;
    const QuadMask towards = direction * distance > 0.0;
    const DoubleQuad slope = (towards ? irreversibleWeight * distance + reversible * q : reversible)
                           / (towards ? q * feedback : feedback);

    const DoubleQuad rising = slope > 0.0 ? slope : quadZero;   // std::max (0, slope), NaN gives 0
    DoubleQuad increment = rising * (field - last);
    increment = increment != increment ? quadZero : increment;

    constexpr double s = IronCore::saturation;
    const DoubleQuad sum = m + increment;
    const DoubleQuad clamped = sum < -s ? (quadZero - s) : (s < sum ? (quadZero + s) : sum);

    magnetisation = moves ? clamped : m;
    lastField = moves ? field : last;
}
} // namespace jx
