#include "PreSlot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace jx::strip
{
namespace
{
// Louder than any programme (+60 dBFS): the circuit never sees more, so no state runs away.
constexpr double inputLimit = 1000.0;

// At or beyond this through-gain a law counts as silent and nothing is made up.
constexpr double silentThroughGainDb = 100.0;

double finiteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

double dbToGain (double db) noexcept { return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0); }

// True when every sample is a number of finite size (tested on the magnitudes' bits, which
// the compiler runs over many samples at once).
bool allFinite (const float* x, int n) noexcept
{
    std::uint32_t largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max (largest, std::bit_cast<std::uint32_t> (x[i]) & 0x7fffffffu);
    return largest < 0x7f800000u;
}

bool allFinite (const double* x, int n) noexcept
{
    std::uint64_t largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max (largest, std::bit_cast<std::uint64_t> (x[i]) & 0x7fffffffffffffffu);
    return largest < 0x7ff0000000000000u;
}

// A pad gain that mostly holds still: worked out again only when the ramp moves.
struct HeldPadGain
{
    float db = 0.0f;
    double gain = 1.0;

    double operator() (float newDb) noexcept
    {
        if (newDb < db || db < newDb)
        {
            db = newDb;
            gain = dbToGain (newDb);
        }
        return gain;
    }
};
} // namespace

pre::PreampConfig PreSlot::configOf (const Controls& c) noexcept
{
    pre::PreampConfig config;
    config.law = std::clamp (c.premodel, 0, 4);
    config.source = std::clamp (c.presource, 0, 1);
    config.lowImpedance = c.prez != 0;
    config.gain = finiteOr (c.pregain, 0.0);
    config.unit = std::clamp (c.unit, 1, 8);
    config.pair = finiteOr (c.pair, 0.0);
    config.cal = finiteOr (c.cal, 1.0);
    config.iron = finiteOr (c.preiron, 1.0);
    // The preamp follows only part of the supply's movement.
    config.rail = (finiteOr (c.rail, 1.0) - 1.0) * 0.7 + 1.0;
    return config;
}

PreSlot::Identity PreSlot::identityOf (const pre::PreampConfig& config) noexcept
{
    return { config.law, config.source, config.unit, config.lowImpedance };
}

float PreSlot::compensationOf (int set) const noexcept
{
    const double through = engines[(size_t) set * 2].effectiveGain();
    return through >= silentThroughGainDb ? 0.0f : (float) dbToGain (-through);
}

int PreSlot::prepare (double sampleRate, int maxBlock, int numChannels)
{
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    maximumBlock = std::max (maxBlock, 1);
    channels = std::clamp (numChannels, 1, 2);

    oversampler.prepare (2, twiceBelow88k2 (rate), OversamplingFilter::halfBandFir, maximumBlock);
    const double engineRate = rate * oversampler.factor();

    const auto config = configOf (controls);
    for (size_t i = 0; i < engines.size(); ++i)
        engines[i].prepare (engineRate, i % 2 == 1, config);

    active = 0;
    identity = identityOf (config);
    position = 1.0f;
    crossfadeStep = 1.0 / (fadeSeconds * engineRate);

    latencySamples = (int) std::lround (oversampler.latency());

    padRamp.reset (engineRate, fadeSeconds);
    polarity.reset (rate, fadeSeconds);
    inRamp.reset (rate, fadeSeconds);
    for (auto& ramp : compensations)
        ramp.reset (engineRate, compensationSeconds);
    snapRamps();

    for (auto& channel : dry)
        channel.assign ((size_t) maximumBlock, 0.0f);
    dryDelay.prepare (latencySamples, 2);

    const auto oversampled = (size_t) maximumBlock * (size_t) oversampler.factor();
    for (auto& channel : engineInput)
        channel.assign (oversampled, 0.0);
    for (auto& set : setOutput)
        for (auto& channel : set)
            channel.assign (oversampled, 0.0);

    return latencySamples;
}

void PreSlot::snapRamps() noexcept
{
    padRamp.setCurrentAndTargetValue (controls.prepad ? padDb : 0.0f);
    polarity.setCurrentAndTargetValue (controls.prephase ? -1.0f : 1.0f);
    inRamp.setCurrentAndTargetValue (controls.prein ? 1.0f : 0.0f);
    for (int set = 0; set < 2; ++set)
        compensations[(size_t) set].setCurrentAndTargetValue (compensationOf (set));
}

void PreSlot::restartSet (int set, const pre::PreampConfig& config) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        auto& e = engineOf (set, channel);
        e.configure (config, true);
        e.reset();
    }
    compensations[(size_t) set].setCurrentAndTargetValue (compensationOf (set));
}

void PreSlot::setControls (const Controls& c) noexcept
{
    controls = c;
    const auto config = configOf (c);

    if (! configured)
    {
        restartSet (0, config);
        restartSet (1, config);
        active = 0;
        identity = identityOf (config);
        position = 1.0f;
        snapRamps();
        configured = true;
        return;
    }

    if (const auto chosen = identityOf (config); chosen != identity)
    {
        identity = chosen;

        // The set heard less starts again on the new circuit and fades in: the idle one, or
        // mid-fade the incoming one while it is still the quieter, else the outgoing one.
        const bool fading = position < 1.0f;
        const int restart = fading && position < 0.5f ? active : 1 - active;
        restartSet (restart, config);
        active = restart;
        position = 0.0f;
    }

    // Everything else glides on the set being heard.
    engineOf (active, 0).configure (config, false);
    engineOf (active, 1).configure (config, false);
    compensations[(size_t) active].setTargetValue (compensationOf (active));
    padRamp.setTargetValue (c.prepad ? padDb : 0.0f);
    polarity.setTargetValue (c.prephase ? -1.0f : 1.0f);
    inRamp.setTargetValue (c.prein ? 1.0f : 0.0f);
}

void PreSlot::process (float* left, float* right, int numSamples) noexcept
{
    if (! oversampler.isPrepared() || left == nullptr || numSamples <= 0)
        return;

    const int n = std::min (numSamples, maximumBlock);
    const int k = right != nullptr && channels == 2 ? 2 : 1;
    float* const io[2] = { left, right };
    float* const dryChannels[2] = { dry[0].data(), dry[1].data() };

    // A sample that is not a number would stay in the filters for good: it counts as silence.
    for (int ch = 0; ch < k; ++ch)
        if (! allFinite (io[ch], n))
            for (int i = 0; i < n; ++i)
                if (! std::isfinite (io[ch][i]))
                    io[ch][i] = 0.0f;

    for (int ch = 0; ch < k; ++ch)
        std::copy (io[ch], io[ch] + n, dryChannels[ch]);
    dryDelay.process (dryChannels, k, n);

    // Switched out and faded: only the delayed dry signal is heard, so the circuit stands still.
    // Coming back it starts afresh, as the in ramp fades it in from the dry signal.
    if (! inRamp.isSmoothing() && inRamp.getTargetValue() <= 0.0f)
    {
        for (int ch = 0; ch < k; ++ch)
            std::copy_n (dryChannels[ch], n, io[ch]);
        resting = true;
        return;
    }

    if (resting)
    {
        restartSet (active, configOf (controls));
        position = 1.0f;
        oversampler.reset();
        resting = false;
    }

    auto* const* up = oversampler.upChannels (io, k, n);
    runEngines (up, n * oversampler.factor(), k == 2);
    oversampler.downChannels (io, k, n);

    mixDry (io, dryChannels, k, n);
}

void PreSlot::mixDry (float* const* io, const float* const* dryChannels, int k, int n) noexcept
{
    if (! polarity.isSmoothing() && ! inRamp.isSmoothing())
    {
        // Held still, as nearly always: the stage in (its polarity applied) or out.
        const float s = polarity.getTargetValue(), v = inRamp.getTargetValue();
        for (int ch = 0; ch < k; ++ch)
        {
            if (v <= 0.0f)
                std::copy_n (dryChannels[ch], n, io[ch]);
            else if (v >= 1.0f && s < 0.0f)
                for (int i = 0; i < n; ++i)
                    io[ch][i] = -io[ch][i];
            else if (v < 1.0f)
                for (int i = 0; i < n; ++i)
                    io[ch][i] = (1.0f - v) * dryChannels[ch][i] + v * s * io[ch][i];
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float s = polarity.getNextValue();
        const float v = inRamp.getNextValue();
        for (int ch = 0; ch < k; ++ch)
            io[ch][i] = (1.0f - v) * dryChannels[ch][i] + v * s * io[ch][i];
    }
}

void PreSlot::runSet (int set, int count, bool stereo) noexcept
{
    auto& out = setOutput[(size_t) set];
    const int numChannels = stereo ? 2 : 1;
    for (int ch = 0; ch < numChannels; ++ch)
        std::copy_n (engineInput[(size_t) ch].data(), count, out[(size_t) ch].data());

    if (stereo)
        pre::PreampEngine::processPair (engineOf (set, 0), engineOf (set, 1), out[0].data(), out[1].data(), count);
    else
        engineOf (set, 0).processBlock (out[0].data(), count);

    // A circuit that broke down starts again from rest rather than holding its broken state.
    bool broken = false;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* y = out[(size_t) ch].data();
        if (allFinite (y, count))
            continue;
        broken = true;
        for (int i = 0; i < count; ++i)
            if (! std::isfinite (y[i]))
                y[i] = 0.0;
    }

    if (broken)
        for (int channel = 0; channel < 2; ++channel)
            engineOf (set, channel).reset();
}

void PreSlot::runEngines (float* const* up, int total, bool stereo) noexcept
{
    const int numChannels = stereo ? 2 : 1;
    if (! padRamp.isSmoothing())
    {
        const double p = dbToGain (padRamp.getTargetValue());
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = engineInput[(size_t) ch].data();
            for (int i = 0; i < total; ++i)
                x[i] = std::clamp (p * up[ch][i], -inputLimit, inputLimit);
        }
    }
    else
    {
        HeldPadGain padGain;
        for (int i = 0; i < total; ++i)
        {
            const double p = padGain (padRamp.getNextValue());
            for (int ch = 0; ch < numChannels; ++ch)
                engineInput[(size_t) ch][(size_t) i] = std::clamp (p * up[ch][i], -inputLimit, inputLimit);
        }
    }

    // The set fading out runs only as long as the fade lasts.
    int fading = 0;
    for (float p = position; fading < total && p < 1.0f; ++fading)
        p = (float) std::min (1.0, p + crossfadeStep);

    runSet (active, total, stereo);
    if (fading > 0)
        runSet (1 - active, fading, stereo);

    const auto& heard = setOutput[(size_t) active];
    const auto& other = setOutput[(size_t) (1 - active)];
    auto& gain = compensations[(size_t) active];
    auto& otherGain = compensations[(size_t) (1 - active)];

    if (fading == 0 && ! gain.isSmoothing())
    {
        const double g = gain.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < total; ++i)
                up[ch][i] = (float) (heard[(size_t) ch][(size_t) i] * g);
        return;
    }

    for (int i = 0; i < total; ++i)
    {
        const bool crossfading = i < fading;
        const double g = gain.getNextValue();
        const double h = crossfading ? otherGain.getNextValue() : 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            double y = heard[(size_t) ch][(size_t) i] * g;
            if (crossfading)
                y = position * y + (1.0 - position) * other[(size_t) ch][(size_t) i] * h;
            up[ch][i] = (float) y;
        }

        if (crossfading)
            position = (float) std::min (1.0, position + crossfadeStep);
    }
}
} // namespace jx::strip
