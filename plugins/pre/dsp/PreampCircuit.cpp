/*
 * Runs the preamp stage: configure stores the settings, and process loads them into the heard
 * engine set, upsamples, applies the pad, runs the engines, mixes and compensates, downsamples and
 * lastly applies the Match gain at the host rate. When the circuit's identity changes, the other
 * set is loaded and faded in, and both sets run until the fade ends. The ramps keep their position
 * between blocks and advance with each read, so each may be read only once per sample. Before
 * prepare, process leaves the audio untouched.
 */
#include "PreampCircuit.h"

#include "shell/dsp/Autogain.h"
#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace jx::pre
{
namespace
{

constexpr double setCrossfadeSeconds = 0.03;
// Match: 2.5 s averages, within 9 dB, at no more than 6 dB a second.
constexpr AutogainLaw matchLaw { 2.5, 6.0, 9.0 };

// The Match measurement's window, host samples.
constexpr int matchWindow = 64;

// Where the frame bounds broken input samples.
constexpr float repairedInputLevel = 1000.0f;

// 10^(dB/20) by the fast base-2 exponential; nothing at or below -100 dB.
inline double dbGain (double db) noexcept
{
    // The factor is log2(10) / 20: -20 dB becomes an exponent of about -3.32 and a gain of 0.1.
    return db <= -100.0 ? 0.0 : fastExp2 (db * 0.16609640474436813);
}

// dbGain of a value that mostly holds still from sample to sample: worked out again only when
// the value moves.
struct HeldDbGain
{
    double db = 0.0;
    double gain = dbGain (0.0);

    // Differs from a plain == in two cases: -0.0 after 0.0 is worked out again, and a repeated NaN
    // is not.
    double operator() (double newDb) noexcept
    {
        // Compared bit for bit: the same bits always give the same gain.
        if (std::bit_cast<std::uint64_t> (newDb) != std::bit_cast<std::uint64_t> (db))
        {
            db = newDb;
            gain = dbGain (newDb);
        }

        return gain;
    }
};
} // namespace

//==============================================================================
int PreampCircuit::prepare (double sampleRate, int maximumBlockSize, int)
{
    // A zero, negative or non-finite rate falls back to 48 kHz, since the ramps and the crossfade
    // step are derived from it.
    rate = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    maximumBlockSize = std::max (1, maximumBlockSize);

    oversampler.prepare (2, twiceBelow88k2 (rate), OversamplingFilter::halfBandFir, maximumBlockSize);
    const double engineRate = rate * oversampler.factor();

    // Engines are stored as set * 2 + channel, so odd indices are the right channels.
    for (size_t i = 0; i < engines.size(); ++i)
        engines[i].prepare (engineRate, i % 2 == 1, settings.config);

    // Sized in oversampled samples: a block of 512 at factor 2 needs 1024 entries. process derives
    // its own limit from the size of controls.
    const auto samples = (size_t) maximumBlockSize * (size_t) oversampler.factor();
    for (auto* v : { &inLeft, &inRight, &activeLeft, &activeRight, &idleLeft, &idleRight })
        v->assign (samples, 0.0);
    controls.assign (samples, SampleControls {});

    // At an engine rate of 96 kHz the fade takes 2880 samples, so each step is 1 / 2880.
    crossfadeStep = 1.0 / (engineRate * setCrossfadeSeconds);
    prepared = true;
    // Comes after the engines are prepared, because it reads the effective gain of engine 0.
    restart();
    return (int) std::lround (oversampler.latency());
}

void PreampCircuit::reset() noexcept
{
    if (! prepared)
        return;

    // Both sets are loaded, since process gives later settings only to the active one.
    for (auto& engine : engines)
    {
        engine.configure (settings.config, true);
        engine.reset();
    }

    oversampler.reset();
    restart();
}

void PreampCircuit::restart() noexcept
{

    const double engineRate = rate * oversampler.factor();
    // Match is applied after downsampling, so its ramp counts host samples; the ramps below are
    // read at the engine rate.
    matchRamp.resetTo (rate, 0.05, 1.0f);
    forgetMatch();

    active = 0;
    identity = PreampIdentity::of (settings.config);
    // At 1 the active set is heard alone and the idle one does not run.
    crossfade = 1.0f;

    const double effective = engines[0].effectiveGain();
    const double padDb = settings.pad ? -20.0 : 0.0;

    padRamp.resetTo (engineRate, 0.03, (float) padDb);
    colourRamp.resetTo (engineRate, 0.03, settings.colourOn ? 1.0f : 0.0f);
    deltaRamp.resetTo (engineRate, 0.03, settings.delta ? 1.0f : 0.0f);
    autogainRamp.resetTo (engineRate, 0.05, settings.match ? 1.0f : 0.0f);

    for (auto& ramp : effectiveGainRamps)
        ramp.resetTo (engineRate, 0.02, (float) effective);

    lastMeters = {};
    lastMeters.autogainDb = settings.match ? (float) -(padDb + effective) : 0.0f;
    lastMeters.effectiveDb = (float) effective;
}

void PreampCircuit::configure (const Settings& newSettings) noexcept
{
    // The reference is kept as a pointer and read after the audio has been processed in place, so
    // it must stay valid through process and must not be the same buffer.
    settings = newSettings;
}

void PreampCircuit::forgetMatch() noexcept
{
    // The averages start equal and above zero: their ratio is 1, in keeping with a residual of 0
    // dB.
    dryAverage = wetAverage = 1.0e-6;
    residualDb = 0.0;
    drySum = wetSum = 0.0;
    windowFill = 0;
}

//==============================================================================
void PreampCircuit::process (float* const* channels, int c, int n) noexcept
{
    c = std::clamp (c, 1, 2);
    // Limits the block to the prepared buffers; samples beyond that stay as they came.
    n = std::min (n, (int) controls.size() / oversampler.factor());

    if (! prepared || n <= 0)
        return;

    const auto& config = settings.config;

    // Must come before the engines are configured. Otherwise the set still being heard would
    // receive the new circuit, and there would be no old sound to fade from.
    if (PreampIdentity::of (config) != identity)
        switchEngineSets();

    // The heard set follows every control that glides; the idle one keeps what it was loaded with.
    engines[(size_t) active * 2].configure (config, false);
    engines[(size_t) active * 2 + 1].configure (config, false);
    const double effective = engines[(size_t) active * 2].effectiveGain();
    // Only the heard set gets a new target. The outgoing one keeps its own gain, so its clean path
    // and compensation still fit its sound.
    effectiveGainRamps[(size_t) active].setTargetValue ((float) effective);

    const double padDb = settings.pad ? -20.0 : 0.0;
    padRamp.setTargetValue ((float) padDb);
    colourRamp.setTargetValue (settings.colourOn ? 1.0f : 0.0f);
    deltaRamp.setTargetValue (settings.delta ? 1.0f : 0.0f);
    autogainRamp.setTargetValue (settings.match ? 1.0f : 0.0f);

    auto* const* up = oversampler.upChannels (channels, c, n);

    inputPeak = 0.0;
    runEngines (up, n * oversampler.factor(), c > 1 && oversampler.numChannels() > 1);
    oversampler.downChannels (channels, c, n);

    // Input the frame had to repair (held at its +60 dBFS bound) would ring on in the filters
    // and cores for a long while: the circuit forgets it, and Match does not measure it.
    bool repaired = false;

    if (settings.reference != nullptr)
        for (int ch = 0; ch < c; ++ch)
            for (int i = 0; i < n; ++i)
                repaired |= std::abs (settings.reference[ch][i]) >= repairedInputLevel;

    if (repaired)
        for (auto& engine : engines)
            engine.reset();

    applyMatch (channels, c, n, repaired);

    lastMeters.inputPeak = (float) inputPeak;
    lastMeters.autogainDb = settings.match ? (float) (residualDb - (padDb + effective)) : 0.0f;
    lastMeters.effectiveDb = (float) effective;
    updateMeters (c > 1);
}

void PreampCircuit::switchEngineSets() noexcept
{
    identity = PreampIdentity::of (settings.config);

    // Early in a crossfade the outgoing set is still the louder: reload the incoming one instead.
    const bool crossfading = crossfade < 1.0f;

    // At a crossfade of 0.3 the active set is kept and reloaded, so the outgoing sound rises from
    // 70 percent to full. At 0.7 the sets swap instead: the one at 70 percent becomes the outgoing
    // set and the quieter one is reloaded.
    if (! (crossfading && crossfade < 0.5f))
        active = 1 - active;

    auto& left = engines[(size_t) active * 2];
    auto& right = engines[(size_t) active * 2 + 1];

    for (auto* engine : { &left, &right })
    {
        engine->configure (settings.config, true);
        engine->reset();
    }

    // Jumps rather than glides, because the previous value belongs to the circuit this set held
    // before.
    effectiveGainRamps[(size_t) active].setCurrentAndTargetValue ((float) left.effectiveGain());
    crossfade = 0.0f;
}

void PreampCircuit::runSet (int set, const double* inL, const double* inR, double* outLeft, double* outRight,
                            int numSamples, bool stereo) noexcept
{
    auto& left = engines[(size_t) set * 2];
    std::copy (inL, inL + numSamples, outLeft);

    if (! stereo)
    {
        left.processBlock (outLeft, numSamples);
        // The mixing step reads both channels even in mono, so the right buffer must be filled.
        std::copy (outLeft, outLeft + numSamples, outRight);
        return;
    }

    std::copy (inR, inR + numSamples, outRight);
    PreampEngine::processPair (left, engines[(size_t) set * 2 + 1], outLeft, outRight, numSamples);
}

void PreampCircuit::runEngines (float* const* up, int total, bool stereo) noexcept
{
    auto* left = up[0];
    auto* right = stereo ? up[1] : nullptr;
    const int samples = std::min (total, (int) controls.size());

    auto* inL = inLeft.data();
    auto* inR = inRight.data();
    HeldDbGain padGainOf;

    for (int i = 0; i < samples; ++i)
    {
        auto& s = controls[(size_t) i];
        s = { padRamp.getNextValue(), colourRamp.getNextValue(), autogainRamp.getNextValue(), deltaRamp.getNextValue() };
        const double padGain = padGainOf (s.padDb);
        inL[i] = padGain * left[i];
        inR[i] = stereo ? padGain * right[i] : inL[i];
        inputPeak = std::max (inputPeak, std::abs (inL[i]));
    }

    // The engines run whole blocks; the outgoing set only as long as the crossfade lasts.
    runSet (active, inL, inR, activeLeft.data(), activeRight.data(), samples, stereo);

    int fading = 0;

    // Steps with the same float rounding as the mixing loop below, so the idle buffers hold a
    // sample for each index at which that loop still fades.
    for (float position = crossfade; fading < samples && position < 1.0f; ++fading)
        position = (float) std::min (1.0, position + crossfadeStep);

    if (fading > 0)
        runSet (1 - active, inL, inR, idleLeft.data(), idleRight.data(), fading, stereo);

    // The clean blend, delta and static compensation of one set's sample.
    struct SetGains
    {
        HeldDbGain clean, compensation;
    };

    // One pair per set: during a fade the two gains usually differ, and a shared holder would be
    // recalculated at every turn.
    std::array<SetGains, 2> gains;

    const auto finish = [&] (int set, int i, double wL, double wR, double& yL, double& yR)
    {
        const auto& s = controls[(size_t) i];
        // Reading moves the ramp on, so finish runs once per sample for each set that is heard.
        const double e = effectiveGainRamps[(size_t) set].getNextValue();
        const double clean = gains[(size_t) set].clean (e);
        const double cL = clean * inL[i], cR = clean * inR[i];

        yL = cL + (wL - cL) * s.colour;
        yR = cR + (wR - cR) * s.colour;

        if (s.delta > 0.0001)
        {
            // With colour and delta both at 1 this leaves wL - cL, just what the circuit adds.
            yL -= cL * s.delta;
            yR -= cR * s.delta;
        }

        // A pad of -20 dB and an effective gain of 40 dB are countered by -20 dB, a factor of 0.1;
        // with autogain halfway through its ramp it is -10 dB.
        const double compensation = gains[(size_t) set].compensation (-(s.padDb + e) * s.autogain);
        yL *= compensation;
        yR *= compensation;
    };

    for (int i = 0; i < samples; ++i)
    {
        double yL, yR;
        finish (active, i, activeLeft[(size_t) i], activeRight[(size_t) i], yL, yR);

        if (i < fading)
        {
            double zL, zR;
            finish (1 - active, i, idleLeft[(size_t) i], idleRight[(size_t) i], zL, zR);
            // At 0 only the outgoing set is heard. The position advances after both channels are
            // mixed, so they share one weight.
            yL = zL + (yL - zL) * crossfade;
            yR = zR + (yR - zR) * crossfade;
            crossfade = (float) std::min (1.0, crossfade + crossfadeStep);
        }

        left[i] = (float) yL;

        if (stereo)
            right[i] = (float) yR;
    }
}

void PreampCircuit::applyMatch (float* const* processed, int c, int n, bool repaired) noexcept
{
    if (! settings.match)
    {
        // Match starts from nothing when it is switched on again, while the gain already applied
        // glides back to 1.
        forgetMatch();
        matchRamp.setTargetValue (1.0f);
    }

    const bool measuring = settings.match && ! repaired && settings.reference != nullptr;

    // Measured over fixed windows rather than host blocks, so the result does not depend on
    // how the host cuts the audio.
    for (int i = 0; i < n; ++i)
    {
        if (measuring)
        {
            for (int ch = 0; ch < c; ++ch)
            {
                const double dry = settings.reference[ch][i];
                // Taken before the Match gain is applied below, so the measurement does not chase
                // its own correction.
                const double wet = processed[ch][i];
                drySum += dry * dry;
                wetSum += wet * wet;
            }

            // A window may span several blocks. A repaired block adds nothing, and the partial
            // sums wait for the next measurable one.
            if (++windowFill == matchWindow)
            {
                updateMatch (drySum / (matchWindow * c), wetSum / (matchWindow * c));
                drySum = wetSum = 0.0;
                windowFill = 0;
            }
        }

        // Advances even when nothing is measured, so a correction under way still reaches its
        // target.
        const float gain = matchRamp.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            processed[ch][i] *= gain;
    }
}

void PreampCircuit::updateMatch (double dryPower, double wetPower) noexcept
{
    // Silence says nothing about level: the residual holds.
    if (dryPower > 1.0e-7 && wetPower > 1.0e-9)
    {
        // At 48 kHz a window lasts 1.33 ms, so at 6 dB a second the residual moves by at most
        // 0.008 dB per window.
        const double dt = matchWindow / std::max (rate, 1.0);
        const double a = matchLaw.averagingWeight (dt);
        dryAverage += (dryPower - dryAverage) * a;
        wetAverage += (wetPower - wetAverage) * a;
        residualDb = matchLaw.slewed (residualDb, matchLaw.powerMatchDb (dryAverage, wetAverage), dt);
    }

    matchRamp.setTargetValue ((float) dbGain (residualDb));
}

void PreampCircuit::updateMeters (bool stereo) noexcept
{
    const auto* set = &engines[(size_t) active * 2];
    const double stress = std::max (set[0].stressPeak(), set[1].stressPeak());

    // Cleared only after the heard set has been read. The idle set is cleared as well, so an old
    // peak does not show up when it becomes active.
    for (auto& engine : engines)
        engine.clearStressPeak();

    // Only the channels in use: an idle right engine would otherwise show its core's rest.
    const double flux = stereo ? std::max (set[0].fluxDeviation(), set[1].fluxDeviation()) : set[0].fluxDeviation();

    lastMeters.stress = (float) stress;
    lastMeters.flux = (float) flux;
}
} // namespace jx::pre
