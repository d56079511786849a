/*
 * Turns each sample into a level in dB, smooths it into levelDb and applies the gain that the
 * static curve gives for that memory. The curve and its inverse share one slope, so seeding can
 * place the level memory where the curve yields a wanted reduction.
 */
#include "plugins/fet/dsp/PrecisionComputer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::fet
{
namespace
{
double reductionSlope (double ratio) noexcept
{
    // Ratio 4 gives 0.75 dB of reduction per dB over the threshold; ratios below 1 count as 1 and
    // give none.
    return 1.0 - 1.0 / std::max (ratio, 1.0);
}
} // namespace

void PrecisionComputer::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    reset();
}

void PrecisionComputer::reset() noexcept
{
    levelDb = -120.0;
    reductionDb = 0.0;
}

double PrecisionComputer::precisionCurveDb (double level) const noexcept
{
    const double slope = reductionSlope (ratio);
    const double over = level - thresholdDb;
    const double w = kneeDb;

    // A zero knee must leave here, as the parabola below divides by it.
    if (w <= 0.0)
        return over > 0.0 ? -slope * over : 0.0;
    if (over <= -w / 2.0)
        return 0.0;
    if (over >= w / 2.0)
        return -slope * over;
    // The parabola meets both straight parts: with ratio 4 and knee 6, a level at the threshold
    // gives -0.75 * 9 / 12 = -0.5625 dB.
    const double inKnee = over + w / 2.0;
    return -slope * inKnee * inKnee / (2.0 * w);
}

void PrecisionComputer::seedPrecisionGain (double reduction) noexcept
{
    const double slope = reductionSlope (ratio);
    if (slope <= 1.0e-12)
    {
        reductionDb = 0.0;
        return;
    }

    const double g = std::isnan (reduction) ? 0.0 : std::max (reduction, 0.0);
    if (g <= 1.0e-12)
    {
        // Zero reduction fits a whole range of levels, so the memory moves only if it now causes
        // reduction, and then just to the knee's lower edge.
        if (precisionCurveDb (levelDb) < -1.0e-12)
            levelDb = thresholdDb - kneeDb / 2.0;
    }
    else if (kneeDb > 0.0 && g < slope * kneeDb / 2.0)
    {
        // Solves the knee's parabola for the level; the branch limit, slope * kneeDb / 2, is the
        // reduction at the knee's upper edge.
        levelDb = std::sqrt (2.0 * kneeDb * g / slope) + thresholdDb - kneeDb / 2.0;
    }
    else
    {
        // Reductions beyond any real level would make the memory infinite.
        levelDb = std::min (g / slope + thresholdDb, 1.0e6);
    }

    reductionDb = precisionCurveDb (levelDb);
}

double PrecisionComputer::process (double x) noexcept
{
    // Halving undoes the 2 units per full scale, so full scale reads 0 dB at calibration 1; the
    // floor keeps silence at -240 dB instead of minus infinity.
    const double level = 20.0 * std::log10 (std::max (std::abs (0.5 * x), 1.0e-12));
    levelDb += (level - levelDb) * (level > levelDb ? attackCoef : releaseCoef);
    reductionDb = precisionCurveDb (levelDb);
    return x * std::exp (reductionDb * (std::numbers::ln10 / 20.0));   // 10^(dB / 20), cheaper than pow
}
} // namespace jx::fet
