#pragma once

#include "shell/dsp/AntiAliasCascade.h"

#include <algorithm>
#include <cmath>

namespace jx::vz
{
/** A unit's component scatter of the line stage, -1..1 (units 1 and below: 0). */
[[nodiscard]] double lineUnitScatter (int unit) noexcept;

/** The scatter a channel's line stage runs with: its unit's, or for the second unit of a pair
    drifted towards its partner's by `pair` (0..1). */
[[nodiscard]] double lineScatterFor (int unit, float pair, bool secondUnit) noexcept;

/** The shaping constants of one model's line stage (models 1..4; model 0 has none). */
struct LineModel
{
    double curve;   // k
    double even;    // h: the even-harmonic amount
    double range;   // o: how far drive reaches
    bool algebraic;
};

[[nodiscard]] const LineModel& lineModel (int model) noexcept;

/** What shapes one sample: the model's curve under the drive, supply and scatter of the moment. */
struct LineShape
{
    double in, out;   // gain into the curve and back out of it
    double curve, inverseCurve, even;
    bool algebraic;
};

[[nodiscard]] LineShape lineShapeFor (const LineModel& model, double drive, double supply, double scatter) noexcept;

/**
    The soft-saturating output stage of one channel: four times oversampled, a model's curve
    with an even-harmonic term whose average is tracked and removed, headroom that follows the
    supply, and a colour meter. Plain state: copied wholesale with the engine's instances.
*/
struct LineStage
{
    AntiAliasStage antiAlias;
    double meanSquare = 0.0;
    double colourMeter = 0.0;
    double k20 = 0.0, k80 = 0.0;

    void prepare (double rate) noexcept;
    void clear() noexcept;

    /** One sample through the stage (active). */
    [[nodiscard]] double process (double x, const LineModel& model, double drive, double supply, double scatter) noexcept
    {
        return process (x, lineShapeFor (model, drive, supply, scatter));
    }

    [[nodiscard]] double process (double x, const LineShape& shape) noexcept;

    /** The colour meter after a sample x that came out as y. */
    void meterColour (double x, double y) noexcept
    {
        const double meter = std::clamp (8.0 * std::abs (y - x), 0.0, 1.0);
        const double next = colourMeter + (meter - colourMeter) * k20;
        colourMeter = std::abs (next) < 1.0e-30 ? 0.0 : next;
    }

    /** The stage is out: the colour meter decays. */
    void idle() noexcept;
};

/**
    The line stage's linear twin: the same 4x filters with a wire where the shaper sits. A dry
    signal through it lines up with what the line stage plays (its filters delay the wet signal
    by about a sample), so mixes and differences with the dry signal do not comb.
*/
struct LineStageDelay
{
    AntiAliasStage antiAlias;

    void prepare (double rate) noexcept { antiAlias.prepare (rate, 4); }
    void clear() noexcept { antiAlias.reset(); }

    [[nodiscard]] double process (double x) noexcept
    {
        (void) antiAlias.down.process (antiAlias.up.process (4.0 * x));
        (void) antiAlias.down.process (antiAlias.up.process (0.0));
        (void) antiAlias.down.process (antiAlias.up.process (0.0));
        return antiAlias.down.process (antiAlias.up.process (0.0));
    }
};
} // namespace jx::vz
