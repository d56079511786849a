/*
 * Runs the compressor on a block of audio at a raised sample rate: upsample, process in place,
 * downsample, then read the meters. prepare must come before process, which otherwise leaves the
 * audio untouched. Settings given earlier are kept and applied once prepare has set up the stages.
 */
#include "FetEngine.h"

#include <cmath>

namespace jx::fet
{
int FetEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    oversampler.prepare (2, twiceBelow88k2 (sampleRate), OversamplingFilter::halfBandFir, maximumBlockSize);

    const double osr = sampleRate * oversampler.factor();
    const int latencySamples = (int) std::lround (oversampler.latency());
    stereo.prepare (osr, settings.controls);
    transientAnalysis.prepare (sampleRate, osr, latencySamples);

    // Set before configure, which would otherwise store the settings and return without passing
    // them on.
    prepared = true;
    configure (settings);
    lastMeters = {};
    return latencySamples;
}

void FetEngine::reset() noexcept
{
    stereo.reset();
    oversampler.reset();
    lastMeters = {};
}

void FetEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    if (! prepared)
        return;

    stereo.setUnit (settings.unit, settings.pair);
    stereo.update (settings.circuit, settings.controls);
}

void FetEngine::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || numChannels <= 0)
        return;

    // The input is read here because downChannels later writes the result into the same buffers.
    if (transients != nullptr)
        for (int m = 0; m < numSamples; ++m)
            transientAnalysis.inputSample (m, std::abs (channels[0][m]), *transients);

    auto* const* up = oversampler.upChannels (channels, numChannels, numSamples);

    // The oversampler always hands back its two prepared channels; a mono layout leaves the
    // right circuit and the link at rest.
    float* right = numChannels > 1 ? up[1] : nullptr;
    // The stereo stage counts oversampled samples: 512 at a factor of 2 become 1024.
    const int total = numSamples * oversampler.factor();

    if (transients != nullptr)
    {
        const FetScopeTap tap { transientAnalysis, *transients, oversampler.factor() };
        stereo.process (up[0], right, total, &tap);
    }
    else
    {
        stereo.process (up[0], right, total);
    }

    oversampler.downChannels (channels, numChannels, numSamples);

    if (transients != nullptr)
        transientAnalysis.outputBlock (channels[0], numSamples, *transients);

    lastMeters = stereo.meters (numChannels);
}
} // namespace jx::fet
