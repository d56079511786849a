#include "MuEngine.h"

#include <algorithm>
#include <cmath>

namespace jx::mu
{
namespace
{

// The Bite lamp is full at this grid current and falls back with this time constant.
constexpr double fullBiteAmps = 2.5e-5;
constexpr double biteDecaySeconds = 0.15;
} // namespace

int MuEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    rate = sampleRate;
    oversampler.prepare (2, twiceBelow88k2 (sampleRate), OversamplingFilter::halfBandFir, maximumBlockSize);
    bank.prepare (sampleRate * oversampler.factor(), settings.config, settings.controls, settings.cal);

    supplyFactors.assign ((size_t) std::max (1, maximumBlockSize), 1.0f);
    prepared = true;
    rest();
    return (int) std::lround (oversampler.latency());
}

void MuEngine::reset() noexcept
{
    bank.reset();
    oversampler.reset();
    rest();
}

void MuEngine::rest() noexcept
{
    bite = 0.0;
    lastMeters = {};
}

void MuEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    if (! prepared)
        return;

    bank.select (settings.config);
    bank.applySettings (settings.controls);
    bank.setCalibration (settings.cal);
}

void MuEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The owner slices blocks to the prepared size, so the factors always fit.
    const int n = std::min (numSamples, (int) supplyFactors.size());

    if (! prepared || n <= 0 || numChannels <= 0)
        return;

    for (int k = 0; k < n; ++k)
        supplyFactors[(size_t) k] = settings.supply.at (k);

    auto* const* up = oversampler.upChannels (channels, numChannels, n);

    // The oversampler always hands back its two prepared channels; a mono bus runs the first
    // stage of each slot only.
    float* right = numChannels > 1 ? up[1] : nullptr;
    bank.process (up[0], right, n * oversampler.factor(), supplyFactors.data(), n, oversampler.factor());

    oversampler.downChannels (channels, numChannels, n);

    const auto m = bank.meters();
    const double blockSeconds = numSamples / rate;
    bite = std::max (bite * std::exp (-blockSeconds / biteDecaySeconds), std::min (m.peakGridCurrent / fullBiteAmps, 1.0));

    lastMeters.gainReductionDb = (float) m.gainReductionDb;
    lastMeters.controlVolts = (float) m.controlVolts;
    lastMeters.bite = (float) bite;
}
} // namespace jx::mu
