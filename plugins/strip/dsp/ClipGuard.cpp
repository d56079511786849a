/*
 * Divides each sample by the ceiling, bends it through a soft knee, scales it back and blends it
 * with the input. Changes of shape, ceiling or tube end in updateBias, because the bias terms
 * depend on k and the tube switch. Each channel keeps its own previous input for the
 * anti-aliasing, while both feed the same meters.
 */
#include "ClipGuard.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>

namespace jx::strip
{
double ClipGuard::curve (double x, double width) noexcept
{
    const double a = std::abs (x);
    if (a <= 1.0 - width)
        return x;
    if (a >= 1.0 + width)
        return std::copysign (1.0, x);
    // The parabola meets both neighbours: with width 0.5, x = 1 gives 1 - 0.25 / 2 = 0.875, and x
    // = 1.5 gives exactly 1.
    const double over = a - (1.0 - width);
    return std::copysign (a - over * over / (4.0 * width), x);
}

double ClipGuard::residualIntegral (double x, double width) noexcept
{
    const double a = std::abs (x);
    const double below = 1.0 - width;
    if (a <= below)
        return 0.0;
    if (a < 1.0 + width)
    {
        const double u = a - below;
        return below * u + below * below / 2.0 + u * u / 2.0 - u * u * u / (12.0 * width) - x * x / 2.0;
    }
    // The knee's whole integral (u = 2 width) plus the flat part, which adds 1 per unit of a, so F
    // is continuous at 1 + width.
    return 2.0 * width * below + below * below / 2.0 + 2.0 * width * width - 8.0 * width * width * width / (12.0 * width)
         + (a - (1.0 + width)) - x * x / 2.0;
}

void ClipGuard::prepare (double rate) noexcept
{
    sampleRate = rate;
    meterCoefficient = onePoleForTime (0.4, sampleRate);
    tube = false;
    setShape (0.25);
    ceiling = std::pow (10.0, -0.015);
    inverseCeiling = 1.0 / ceiling;
    clearHistory();
}

void ClipGuard::setShape (double newShape) noexcept
{
    shape = std::clamp (finiteOr (newShape, 0.25), 0.0, 1.0);
    // Runs from 1 at shape 0 to 0.02 at shape 1, so the divisions by the width never meet zero.
    k = 1.0 - 0.98 * shape;
    updateBias();
}

void ClipGuard::configure (double ceilingDb, bool isTube) noexcept
{
    ceiling = std::pow (10.0, std::clamp (finiteOr (ceilingDb, -0.3), -24.0, 0.0) / 20.0);
    inverseCeiling = 1.0 / ceiling;
    tube = isTube;
    updateBias();
}

void ClipGuard::updateBias() noexcept
{
    bias = tube ? 0.33 * k : 0.0;
    biasCurve = curve (bias, k);
    biasOffset = biasCurve - bias;
}

void ClipGuard::clearHistory() noexcept
{
    previous.fill (0.0);
    average = peak = 0.0;
}

double ClipGuard::processSample (double input, int ch, double m) noexcept
{
    // Not a number is silence and infinity a very loud sample, so the history stays usable.
    input = std::isnan (input) ? 0.0 : std::clamp (input, -1.0e6, 1.0e6);
    const double x = input * inverseCeiling;
    const double xb = x + bias;
    const double p = previous[(size_t) ch];
    previous[(size_t) ch] = xb;

    // The residual f(x) - x, averaged over the step from the last input (antiderivative
    // anti-aliasing); a step too small to divide by takes the midpoint.
    const double r = std::abs (xb - p) > 1.0e-6 ? (residualIntegral (xb, k) - residualIntegral (p, k)) / (xb - p)
                                                : curve ((xb + p) * 0.5, k) - (xb + p) * 0.5;
    // As r stands for f(xb) - xb, the sum comes to f(xb) - f(bias), which is zero for silence.
    // With a bias, negative peaks could pass -1, hence the clamp.
    const double y = std::clamp (r + x - biasOffset, -1.0, 1.0);

    // The meter reads the static curve, not the averaged output: x = 1 at k = 0.755 without tube
    // gives 0.811, about 1.8 dB.
    const double shaped = std::abs (curve (xb, k) - biasCurve);
    double reduction = 0.0;
    if (std::abs (x) > 1.0e-9 && std::abs (x) > shaped)
        reduction = 20.0 * std::log10 (std::abs (x) / std::max (shaped, 1.0e-12));
    average += (reduction - average) * meterCoefficient;
    peak = std::max (peak, reduction);

    return (y * ceiling) * m + (1.0 - m) * input;
}

void ClipGuard::process (float* left, float* right, int numSamples, LinearRamp& inOut) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const double m = inOut.getNextValue();
        left[i] = (float) processSample (left[i], 0, m);
        if (right != nullptr)
            right[i] = (float) processSample (right[i], 1, m);
    }
}
} // namespace jx::strip
