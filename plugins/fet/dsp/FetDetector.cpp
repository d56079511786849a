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

void FetDetector::updateQuietLevel() noexcept
{
    // Where the dB law's reduction starts: the knee's lower edge (the threshold without a knee).
    const double edgeDb = (kneeDb <= 0.0 ? 0.0 : -kneeDb / 2.0) + levelOffsetDb + thresholdDb;
    const bool known = dbMode && std::isfinite (edgeDb) && std::abs (edgeDb) < 1000.0 && std::isfinite (ratio);

    // A millionth below the edge (about 1e-5 dB) keeps rounding in the logarithm from ever
    // putting a sample on the other side.
    quietLevel = known ? std::pow (10.0, edgeDb / 20.0) * (1.0 - 1.0e-6) : 0.0;
}

void FetDetector::reset() noexcept
{
    control = track = highPassState = emphasisState = 0.0;
}
} // namespace jx::fet
