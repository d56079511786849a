#include "fet/dsp/FetDetector.h"

#include "dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx
{
namespace
{
constexpr double emphasisHz = 3183.0;
// Beyond this the control is so far past full conduction that only its finiteness matters.
constexpr double largestGainExponent = 300.0;
} // namespace

void FetDetector::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    highPassCoef = highPassHz > 0.0 ? onePoleForFrequency (highPassHz, sampleRate) : 0.0;
    emphasisCoef = onePoleForFrequency (emphasisHz, sampleRate);
    fastReleaseCoef = onePoleForTime (0.03, sampleRate);
    trackRiseCoef = onePoleForTime (0.5, sampleRate);
    trackFallCoef = onePoleForTime (2.5, sampleRate);
    reset();
}

void FetDetector::reset() noexcept
{
    control = track = highPassState = emphasisState = 0.0;
}

double FetDetector::targetControl (double y) const noexcept
{
    if (! dbMode)
        return std::min (std::max (std::abs (y * gain) - offset, 0.0), maxControl);

    const double level = 20.0 * std::log10 (std::max (std::abs (y), 1.0e-12)) - levelOffsetDb - thresholdDb;
    const double w = kneeDb;
    double over = 0.0;
    if (w <= 0.0)
        over = std::max (level, 0.0);
    else if (level <= -w / 2.0)
        over = 0.0;
    else if (level >= w / 2.0)
        over = level;
    else
        over = (level + w / 2.0) * (level + w / 2.0) / (2.0 * w);

    const double exponent = std::min ((ratio - 1.0) * over / 20.0, largestGainExponent);
    const double g = std::exp (exponent * std::numbers::ln10);   // 10^exponent, cheaper than pow
    return (g - 1.0) / (seriesR * twoK) + pinchGap;
}

double FetDetector::process (double y) noexcept
{
    if (highPassCoef > 0.0)
    {
        highPassState = flushDenormal (highPassState + (y - highPassState) * highPassCoef);
        y -= highPassState;
    }
    if (emphasisOn)
    {
        emphasisState = flushDenormal (emphasisState + (y - emphasisState) * emphasisCoef);
        y = 2.0 * y - emphasisState;
    }
    listen = y;

    const double target = targetControl (y);
    const double previous = control;
    double coef = attackCoef;
    if (! (target > previous))
        coef = autoRelease && previous > 1.05 * track ? fastReleaseCoef : releaseCoef;
    control = flushDenormal (previous + (target - previous) * coef);

    if (autoRelease)
        track = flushDenormal (track + (control - track) * (control > track ? trackRiseCoef : trackFallCoef));
    else
        track = 0.0;

    return control;
}
} // namespace jx
