#pragma once

#include "shell/dsp/ExactlyEqual.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace jx::kiv
{
/** Constants of the cores' Jiles-Atherton model, with the derived values as they are used. */
namespace core
{
inline constexpr double saturation = 275000.0;              // Ms
inline constexpr double shape = 14.1;                       // a
inline constexpr double coupling = 5.0e-5;                  // alpha
inline constexpr double pinning = 17.8;                     // k
inline constexpr double irreversibleWeight = 0.44999999999999996;   // 1 - c
inline constexpr double reversibleScale = 10726.95035460993;        // c Ms / a
inline constexpr double couplingScale = 0.5363475177304965;         // c alpha Ms / a
inline constexpr double fieldScale = 42.3;                          // 3a
inline constexpr double initialSlope = 4354.084202950702;           // chi0
inline constexpr double initialPermeability = 4355.084202950702;    // 1 + chi0
} // namespace core

/** The Langevin function and its slope over 0..8 in steps of 1/256, built once per process. */
struct CoreLangevinTables
{
    static constexpr int size = 2049;
    static constexpr double step = 8.0 / 2048.0;
    std::array<double, size> value {};
    std::array<double, size> slope {};
};

/** Builds the tables (the first call in the process does). */
[[nodiscard]] CoreLangevinTables makeCoreLangevinTables();

[[nodiscard]] inline const CoreLangevinTables& coreLangevinTables()
{
    static const CoreLangevinTables tables = makeCoreLangevinTables();
    return tables;
}

/** L(x) = coth x - 1/x from the table; beyond 8 the asymptote 1 - 1/|x|. Odd. */
[[nodiscard]] double coreLangevin (double x) noexcept;

/** L'(x) from the table; beyond 8 the asymptote 1/x^2. Even. */
[[nodiscard]] double coreLangevinSlope (double x) noexcept;

struct LangevinPoint
{
    double value, slope;
};

/** coreLangevin and coreLangevinSlope at once, from one table position (the audio path). */
[[nodiscard]] inline LangevinPoint coreLangevinPoint (double x) noexcept
{
    const double magnitude = std::abs (x);
    if (! (magnitude < 8.0))   // also NaN, which must not reach the index
    {
        if (std::isnan (x))
            return { x, x };
        return { std::copysign (1.0 - 1.0 / magnitude, x), 1.0 / (x * x) };
    }
    const auto& t = coreLangevinTables();
    const double position = magnitude * 256.0;
    const auto i = (size_t) position;   // below 2048 here
    const double fraction = position - (double) i;
    const double value = t.value[i] + fraction * (t.value[i + 1] - t.value[i]);
    const double slope = t.slope[i] + fraction * (t.slope[i + 1] - t.slope[i]);
    return { std::copysign (value, x), slope };
}

struct JilesAthertonResult
{
    double magnetisation;
    double slope;   // differential susceptibility used for the step, never negative
};

/** Moves the magnetisation m to the new field h, dh being the change since the last step.
    A non-finite field, change or magnetisation takes no step: the magnetisation is kept (0
    when it was not finite) and the slope is the unmagnetised one, so nothing non-finite
    enters a core. */
[[nodiscard]] inline JilesAthertonResult jilesAthertonStep (double m, double h, double dh) noexcept
{
    if (! exactlyEqual (m * 0.0 + h * 0.0 + dh * 0.0, 0.0))   // any of them infinite or NaN
        return { std::isfinite (m) ? m : 0.0, core::initialSlope };

    const auto [lv, ls] = coreLangevinPoint ((m * core::coupling + h) * (1.0 / core::shape));
    const double delta = dh > 0.0 ? 1.0 : -1.0;
    const double gap = lv * core::saturation - m;

    const double raw = delta * core::irreversibleWeight * core::pinning - gap * core::coupling;
    const double floor = raw < 0.0 ? -0.001 : 0.001;
    const double den = std::abs (raw) < 0.001 ? floor : raw;

    // (w gap / den + ls c Ms / a) / (1 - ls c alpha Ms / a) over one division; the irreversible
    // part only while the magnetisation lags its anhysteretic value in the field's direction.
    // Written without branches: the direction flips with the signal, unpredictably.
    const double reversible = ls * core::reversibleScale;
    const double coupled = 1.0 - ls * core::couplingScale;
    const double irreversible = delta * gap > 0.0 ? core::irreversibleWeight * gap : 0.0;
    const double slope = (irreversible + reversible * den) / (den * coupled);
    const double used = std::max (0.0, slope);
    const double moved = m + used * dh;

    // A field that leaps across the whole loop in one step (a burst far over any programme
    // level) can leave the magnetisation lagging its anhysteretic value by more than the
    // pinning holds (alpha |gap| above (1 - c) k). The formula's denominator then turns over:
    // the magnetisation could never move back toward the anhysteretic value and would stay at
    // saturation whatever the field does, the inductance flipping with the current's direction
    // from sample to sample. Unpinned, the walls move freely: the magnetisation takes its
    // anhysteretic value, and the step's slope is the reversible one (the jump's energy is
    // lost in the core, as a real one would lose it, rather than handed to the circuit).
    if (delta * gap > 0.0 && ! (delta * raw > 0.0))
        return { lv * core::saturation, std::max (0.0, reversible / coupled) };

    return { std::clamp (moved, -core::saturation, core::saturation), used };
}

/**
    The core of one inductor: turns the inductor's current into the inductance to use, from
    the differential permeability relative to the unmagnetised core.
*/
struct SaturatingInductor
{
    double nominal = 1.0;                                // L0
    double perUnit = 1.0 / core::initialPermeability;    // L0 per unit permeability
    double fieldPerAmp = core::fieldScale;
    double magnetisation = 0.0;
    double previousField = 0.0;
    double previousCurrent = 0.0;
    double slope = core::initialSlope;
    int element = 0;       // the inductor's index in its network
    double inUse = 1.0;    // inductance presently in the network

    /** Unmagnetised: the inductance is exactly the nominal one again. */
    void clear() noexcept;

    /** Steps the core to this current and returns the inductance to use. A non-finite current
        leaves the core as it was. */
    [[nodiscard]] double step (double current) noexcept
    {
        if (! std::isfinite (current))
            return inductance();
        previousCurrent = current;
        const double h = current * fieldPerAmp;
        const double dh = h - previousField;
        if (! exactlyEqual (dh, 0.0))
        {
            const auto r = jilesAthertonStep (magnetisation, h, dh);
            magnetisation = r.magnetisation;
            slope = r.slope;
        }
        previousField = h;
        return inductance();
    }

    [[nodiscard]] double inductance() const noexcept
    {
        return std::clamp ((1.0 + slope) * perUnit, nominal / 50.0, 2.0 * nominal);
    }

    [[nodiscard]] double saturation() const noexcept;
};
} // namespace jx::kiv
