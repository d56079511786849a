#pragma once

#include "shell/dsp/DoublePair.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace jx
{
/** Points at the process-wide Langevin tables: 4097 values of L(x) for x = 0..30, followed
    directly by 4097 values of its slope L'(x). Built while the program starts, before any
    audio runs. */
const double* langevinTables();

/** Langevin value and slope at one effective field, read from the tables. */
struct LangevinSample
{
    double value = 0.0;
    double slope = 0.0;
};

/** Interpolates the tables at x (odd value, even slope); |x| >= 30 gives the end entries. */
LangevinSample langevinLookup (double x) noexcept;

/**
    Magnetic core of an audio transformer: Jiles-Atherton hysteresis over a Langevin
    anhysteretic curve. A plain record of two doubles, stepped once per sample by its owner,
    which decides how a sample becomes a field and how the magnetisation becomes a sample.
*/
struct IronCore
{
    static constexpr double saturation = 275000.0;   // Ms
    static constexpr double shape = 14.1;            // a
    static constexpr double coupling = 5.0e-5;       // alpha
    static constexpr double pinning = 17.8;          // k
    static constexpr double reversibility = 0.55;    // c

    static constexpr int tableSize = 4097;
    static constexpr double tableRange = 30.0;

    double magnetisation = 0.0;
    double lastField = 0.0;

    /** One hysteresis step from lastField to field; returns the new magnetisation. */
    double step (double field) noexcept;

    /** step() on two cores at once (e.g. left and right), with the same results bit for bit. */
    static DoublePair stepPair (IronCore& a, IronCore& b, DoublePair field) noexcept;

    void reset() noexcept
    {
        magnetisation = 0.0;
        lastField = 0.0;
    }
};

namespace iron_detail
{
// The step runs once per sample inside its owner's loop, so it lives here to be inlined there;
// the tables are a plain array filled during static initialisation (no guard per sample).
using LangevinTables = std::array<double, 2 * IronCore::tableSize>;
extern const LangevinTables langevinData;

constexpr int lastEntry = IronCore::tableSize - 1;
constexpr double entriesPerUnit = lastEntry / IronCore::tableRange;

// Derived once in double precision; kept literal so every build steps identically.
constexpr double irreversibleWeight = 1.0 - IronCore::reversibility;
constexpr double reversibleGain = 10726.95035460993;       // c * Ms / a
constexpr double reversibleFeedback = 0.5363475177304965;  // c * alpha * Ms / a
constexpr double inverseShape = 1.0 / IronCore::shape;

inline LangevinSample interpolate (double x) noexcept
{
    const double* value = langevinData.data();
    const double* slope = value + IronCore::tableSize;
    const double magnitude = std::abs (x);
    const double sign = x < 0.0 ? -1.0 : 1.0;

    // The negated test also routes NaN to the end entries instead of an index.
    if (! (magnitude < IronCore::tableRange))
        return { sign * value[lastEntry], slope[lastEntry] };

    const double d = magnitude * entriesPerUnit;
    // Just below the range end, d can round up to the last entry; keep i + 1 inside the table.
    const int i = std::min ((int) d, lastEntry - 1);
    const double f = d - i;
    return { sign * (value[i] + (value[i + 1] - value[i]) * f),
             slope[i] + (slope[i + 1] - slope[i]) * f };
}
/** interpolate on two values side by side, each lane bit for bit the same: the ranges and
    indices are worked out together and only the table reads go lane by lane. */
inline void interpolatePair (DoublePair x, DoublePair& value, DoublePair& slope) noexcept
{
    const double* values = langevinData.data();
    const double* slopes = values + IronCore::tableSize;
    const DoublePair magnitude = pairAbs (x);
    const DoublePair sign = x < 0.0 ? splat (-1.0) : splat (1.0);

    // Lanes out of range (NaN too) read entry 0 harmlessly and take the end entries below.
    const PairMask inRange = magnitude < IronCore::tableRange;
    const DoublePair d = inRange ? magnitude * entriesPerUnit : splat (0.0);
    const int a = std::min ((int) d[0], lastEntry - 1);
    const int b = std::min ((int) d[1], lastEntry - 1);
    const DoublePair f = d - pairOf ((double) a, (double) b);

    const DoublePair lowValue = pairOf (values[a], values[b]);
    const DoublePair highValue = pairOf (values[a + 1], values[b + 1]);
    const DoublePair lowSlope = pairOf (slopes[a], slopes[b]);
    const DoublePair highSlope = pairOf (slopes[a + 1], slopes[b + 1]);

    value = inRange ? sign * (lowValue + (highValue - lowValue) * f) : sign * values[lastEntry];
    slope = inRange ? lowSlope + (highSlope - lowSlope) * f : splat (slopes[lastEntry]);
}
} // namespace iron_detail

inline double IronCore::step (double field) noexcept
{
    using namespace iron_detail;

    // A repeated field changes nothing; a broken one leaves the core where it was rather than
    // poisoning its state. (Neither smaller nor larger is "equal", without -Wfloat-equal noise
    // in every file that includes this.)
    if (! (field < lastField || field > lastField) || ! std::isfinite (field))
        return magnetisation;

    // The step is one long dependency chain from magnetisation to magnetisation, so it is
    // written with as few divisions as possible: a reciprocal multiply for the shape and a
    // single division for the irreversible and reversible slopes together.
    const double effectiveField = (field + coupling * magnetisation) * inverseShape;
    const auto langevin = interpolate (effectiveField);
    const double distance = saturation * langevin.value - magnetisation;
    const double direction = field > lastField ? 1.0 : -1.0;

    double q = direction * irreversibleWeight * pinning - coupling * distance;
    if (std::abs (q) < 0.001)
        q = q < 0.0 ? -0.001 : 0.001;

    // slope = (irreversible + reversible) / (1 - feedback), with irreversible = w D / q
    // only while the field moves towards the anhysteretic curve.
    const double reversible = langevin.slope * reversibleGain;
    const double feedback = 1.0 - langevin.slope * reversibleFeedback;
    const double slope = direction * distance > 0.0
                       ? (irreversibleWeight * distance + reversible * q) / (q * feedback)
                       : reversible / feedback;

    double increment = std::max (0.0, slope) * (field - lastField);
    if (std::isnan (increment))   // 0 * inf from an extreme field jump
        increment = 0.0;

    magnetisation = std::clamp (magnetisation + increment, -saturation, saturation);
    lastField = field;
    return magnetisation;
}

inline DoublePair IronCore::stepPair (IronCore& a, IronCore& b, DoublePair field) noexcept
{
    using namespace iron_detail;

    // step() with its branches turned into selects, so that the two chains run side by side.
    // Lanes that step() would leave alone still compute (harmlessly) and are not stored.
    const DoublePair m = pairOf (a.magnetisation, b.magnetisation);
    const DoublePair last = pairOf (a.lastField, b.lastField);
    const PairMask moves = ((field < last) | (field > last)) & pairIsFinite (field);

    const DoublePair effectiveField = (field + coupling * m) * inverseShape;
    DoublePair value, langevinSlope;
    interpolatePair (effectiveField, value, langevinSlope);

    const DoublePair distance = saturation * value - m;
    const DoublePair direction = field > last ? splat (1.0) : splat (-1.0);

    DoublePair q = direction * irreversibleWeight * pinning - coupling * distance;
    q = pairAbs (q) < 0.001 ? (q < 0.0 ? splat (-0.001) : splat (0.001)) : q;

    const DoublePair reversible = langevinSlope * reversibleGain;
    const DoublePair feedback = 1.0 - langevinSlope * reversibleFeedback;
    const PairMask towards = direction * distance > 0.0;
    const DoublePair slope = (towards ? irreversibleWeight * distance + reversible * q : reversible)
                           / (towards ? q * feedback : feedback);

    DoublePair increment = pairMax (splat (0.0), slope) * (field - last);
    increment = pairIsNan (increment) ? splat (0.0) : increment;

    // std::clamp, lane by lane
    const DoublePair sum = m + increment;
    const DoublePair clamped = sum < -saturation ? splat (-saturation) : (saturation < sum ? splat (saturation) : sum);

    const DoublePair newM = moves ? clamped : m;
    const DoublePair newLast = moves ? field : last;
    a.magnetisation = newM[0];
    b.magnetisation = newM[1];
    a.lastField = newLast[0];
    b.lastField = newLast[1];
    return newM;
}
} // namespace jx
