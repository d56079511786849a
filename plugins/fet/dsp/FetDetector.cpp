#include "plugins/fet/dsp/FetDetector.h"

#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::fet
{
namespace
{
constexpr double emphasisHz = 3183.0;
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
} // namespace jx::fet
