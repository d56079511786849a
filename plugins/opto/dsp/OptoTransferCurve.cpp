/*
 * Finds a static compression curve by stepping one OptoCell at a constant level, reading its gain
 * and turning that into an output level. The cell's state carries over from each level to the
 * next, so the loop has to climb from the quietest level.
 */
#include "plugins/opto/dsp/OptoTransferCurve.h"

#include "plugins/opto/dsp/OptoCell.h"

#include <algorithm>
#include <cmath>

namespace jx::opto
{
namespace
{
constexpr double probeRate = 1000.0;
constexpr int stepsPerLevel = 1200;
constexpr double sineRms = 0.7071;
constexpr double floorDb = -70.0;

double dbToGain (double db) noexcept
{
    return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0);
}
} // namespace

OptoTransferCurve measureOptoTransferCurve (const OptoCurveSettings& s) noexcept
{
    OptoCell cell;
    // The left cell of the unit, truncated as a host's float becomes a unit number.
    cell.constants = optoUnitConstants ((int) s.unit);
    cell.setControls (s.attack, 1.0f, s.tail, s.fastModel);
    cell.prepare (probeRate);

    const double pr = s.peakReduction / 100.0;
    // Squaring gives the lower half of the control finer steps: 50 gives 0.25 * 4 = 1 before
    // calibration, 100 gives 4.
    const double sidechain = pr * pr * 4.0 * s.calibration;
    const double wet = s.mix / 100.0;

    OptoTransferCurve curve {};

    for (int level = 0; level < transferLevels; ++level)
    {
        const double inDb = -60.0 + 1.5 * level;
        const double amplitude = std::pow (10.0, inDb / 20.0);

        for (int i = 0; i < stepsPerLevel; ++i)
        {
            const double g = cell.gain();
            // The detector level depends on the cell's own gain. In limit mode 4 % of the input
            // arrives ungained, so it still rises with the input however far the cell closes.
            const double v = s.limit ? amplitude * 0.96 * g + amplitude * 0.04 : amplitude * g;
            cell.step ((float) (v * sidechain * sineRms));
        }

        const double outDb = inDb + 20.0 * std::log10 (std::max ((double) cell.gain(), 1.0e-6)) + s.gainDb;
        const double mixed = (1.0 - wet) * amplitude + wet * dbToGain (outDb);
        const double levelDb = mixed > 0.0 ? std::max (20.0 * std::log10 (mixed), floorDb) : floorDb;

        curve[(size_t) (2 * level)] = inDb;
        curve[(size_t) (2 * level + 1)] = s.outputDb + levelDb;
    }

    return curve;
}
} // namespace jx::opto
