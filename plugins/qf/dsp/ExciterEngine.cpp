/*
 * Feeds audio through the exciter channels at the oversampled rate: a block is upsampled, run
 * through the paired or the single-channel path, downsampled in place, and the channels' readings
 * are merged into one set of meters. Settings that arrive before prepare are merely stored, and
 * prepare hands them to the channels; later ones go straight through. Until prepare has run,
 * process leaves the audio as it is.
 */
#include "ExciterEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace jx::qf
{
namespace
{

constexpr float sideFloorDb = -60.0f;
} // namespace

int ExciterEngine::prepare (double sampleRate, int maximumBlockSize, int)
{
    oversampler.prepare (2, twiceBelow88k2 (sampleRate), OversamplingFilter::halfBandFir, maximumBlockSize);

    // The factor is known once the oversampler is prepared, and the channels see upsampled audio,
    // so 48000 Hz at factor 2 prepares them for 96000 Hz.
    const double engineRate = sampleRate * oversampler.factor();
    for (int ch = 0; ch < 2; ++ch)
        channels[(size_t) ch].prepare (engineRate, settings, ch);

    prepared = true;
    lastMeters = {};
    return (int) std::lround (oversampler.latency());
}

void ExciterEngine::reset() noexcept
{
    for (auto& channel : channels)
        channel.reset();
    oversampler.reset();
    lastMeters = {};
}

void ExciterEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;

    if (! prepared)
        return;

    for (int ch = 0; ch < 2; ++ch)
        channels[(size_t) ch].configure (settings, ch, false);
}

void ExciterEngine::process (float* const* block, int numChannels, int numSamples) noexcept
{
    if (! prepared || numSamples <= 0 || numChannels <= 0)
        return;

    auto* const* up = oversampler.upChannels (block, numChannels, numSamples);
    const int upSamples = numSamples * oversampler.factor();

    // A mono layout leaves the right channel at rest (the oversampler keeps two channels).
    if (numChannels > 1 && oversampler.numChannels() > 1)
        ExciterChannel::processStereo (channels[0], channels[1], up[0], up[1], upSamples);
    else
        channels[0].processBlock (up[0], upSamples);

    oversampler.downChannels (block, numChannels, numSamples);
    updateMeters (numChannels);
}

void ExciterEngine::updateMeters (int numChannels) noexcept
{
    // Only the channels in use: an idle right channel would hold the side meter at 0 dB in mono.
    float side = -std::numeric_limits<float>::infinity();
    float gr = 0.0f, stress = 0.0f;

    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
    {
        const auto& engine = channels[(size_t) ch];
        const double inputEnergy = engine.getInputEnergy();
        // An energy ratio in dB: side 0.01 against input 1 reads -20 dB. Input below 1e-10 takes
        // the floor instead of a division by almost nothing, and 1e-12 keeps the logarithm finite
        // for a silent sideband.
        const double sideDb = inputEnergy >= 1.0e-10
                                  ? 10.0 * std::log10 (std::max (engine.getSideEnergy(), 1.0e-12) / inputEnergy)
                                  : (double) sideFloorDb;
        side = std::max (side, (float) sideDb);
        gr = std::max (gr, (float) engine.getGainReduction());
        stress = std::max (stress, (float) engine.getStress());
    }

    // A NaN reading loses in std::max above, so side can still be minus infinity here.
    lastMeters.sideDb = std::isfinite (side) ? side : sideFloorDb;
    lastMeters.gainReductionDb = gr;
    lastMeters.stress = stress;
}
} // namespace jx::qf
