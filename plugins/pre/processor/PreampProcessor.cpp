#include "PreampProcessor.h"

#include "shell/processor/BlockLevels.h"
#include "shell/dsp/UnitScatter.h"

#include <bit>
#include <cstdint>

namespace jx::pre
{
using pre::param;

namespace
{
const UnitDescription& preampDescription()
{
    static const UnitDescription description {
        "JX Pre",
        { "JX Pre", 0.70f, 0.40f, 0.70f, -67.0f },
        pre::parameterTable,
    };
    return description;
}

// Twice the rate below this host rate; none at or above it.
constexpr double oversamplingBelowRate = 88200.0;

constexpr double setCrossfadeSeconds = 0.03;
constexpr double matchAverageSeconds = 2.5;
constexpr double matchRangeDb = 9.0;
constexpr double matchSlewDbPerSecond = 6.0;

// The Match measurement's window, host samples.
constexpr int matchWindow = 64;

// Where the frame bounds broken input samples.
constexpr float repairedInputLevel = 1000.0f;

// 10^(dB/20) by the fast base-2 exponential; nothing at or below -100 dB.
inline double dbGain (double db) noexcept
{
    return db <= -100.0 ? 0.0 : fastExp2 (db * 0.16609640474436813);
}

// dbGain of a value that mostly holds still from sample to sample: worked out again only when
// the value moves.
struct HeldDbGain
{
    double db = 0.0;
    double gain = dbGain (0.0);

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

inline float peakLevelDb (double peak) noexcept
{
    return peak > 0.0 ? (float) std::max ((double) meterFloorDb, 20.0 * std::log10 (peak)) : meterFloorDb;
}
} // namespace

PreampProcessor::PreampProcessor()
    : UnitProcessor (preampDescription())
{
}

PreampProcessor::~PreampProcessor() = default;

PreampConfig PreampProcessor::readConfig() const noexcept
{
    PreampConfig c;
    c.law = params.index (param ("model"));
    c.source = params.index (param ("source"));
    c.unit = params.index (param ("unit"));
    c.lowImpedance = params.on (param ("z"));
    c.gain = params.plain (param ("gain"));
    c.pair = params.plain (param ("pair"));
    c.cal = params.plain (param ("cal"));
    c.iron = params.plain (param ("iron"));
    c.rail = railShare ((double) supplyGain.load (std::memory_order_relaxed), (double) 0.7f);
    return c;
}

PreampIdentity PreampProcessor::readIdentity() const noexcept
{
    return { params.index (param ("model")), params.index (param ("source")), params.index (param ("unit")),
             params.on (param ("z")) };
}

//==============================================================================
float PreampProcessor::prepareEngines (double rate, int maximumBlockSize)
{
    matchRamp.reset (rate, 0.05);
    matchRamp.setCurrentAndTargetValue (1.0f);
    dryAverage = wetAverage = 1.0e-6;
    residualDb = 0.0;
    drySum = wetSum = 0.0;
    windowFill = 0;

    oversampler.prepare (2, rate < oversamplingBelowRate ? 1 : 0, OversamplingFilter::halfBandFir, maximumBlockSize);
    const double engineRate = rate * oversampler.factor();

    const auto config = readConfig();

    for (size_t i = 0; i < engines.size(); ++i)
        engines[i].prepare (engineRate, i % 2 == 1, config);

    active = 0;
    identity = readIdentity();
    crossfade = 1.0f;
    crossfadeStep = 1.0 / (engineRate * setCrossfadeSeconds);

    const double effective = engines[0].effectiveGain();
    const double padDb = params.on (param ("pad")) ? -20.0 : 0.0;
    const bool match = params.index (param ("autogain")) == 1;

    const auto setRamp = [] (LinearRamp& ramp, double r, double seconds, double value)
    {
        ramp.reset (r, seconds);
        ramp.setCurrentAndTargetValue ((float) value);
    };

    setRamp (outputRamp, rate, 0.05, params.gain (param ("output")));
    setRamp (phaseRamp, rate, 0.03, params.on (param ("phase")) ? -1.0 : 1.0);
    setRamp (padRamp, engineRate, 0.03, padDb);
    setRamp (colourRamp, engineRate, 0.03, params.on (param ("coloron")) ? 1.0 : 0.0);
    setRamp (deltaRamp, engineRate, 0.03, params.on (param ("delta")) ? 1.0 : 0.0);
    setRamp (autogainRamp, engineRate, 0.05, match ? 1.0 : 0.0);

    for (auto& ramp : effectiveGainRamps)
        setRamp (ramp, engineRate, 0.02, effective);

    scratch.resize ((size_t) std::max (1, maximumBlockSize) * (size_t) oversampler.factor());

    meterAutogain.store (match ? (float) -(padDb + effective) : 0.0f);
    meterEff.store ((float) effective);

    return oversampler.latency();
}

void PreampProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    exchangeWithChassis (timing);
    power.keepDry (slice, n, c);

    if (power.bypasses (isPowerOn()))
    {
        // Its filters and cores remember tens of milliseconds: the circuit keeps running.
        auto warm = warmCopyOf (slice, n, c);
        injectInterference (warm, n);
        runCircuit (warm, n, c);
        runBypass (slice, n);
        return;
    }

    injectInterference (slice, n);
    const auto circuit = runCircuit (slice, n, c);

    meterIn.store (peakLevelDb (inputPeak));
    meterAutogain.store (circuit.match ? (float) (residualDb - (circuit.padDb + circuit.effectiveDb)) : 0.0f);
    meterEff.store ((float) circuit.effectiveDb);
    publishEngineMeters (c > 1);

    applyOutputStage (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

PreampProcessor::CircuitState PreampProcessor::runCircuit (juce::AudioBuffer<float>& slice, int n, int c)
{
    const auto config = readConfig();

    if (readIdentity() != identity)
        switchEngineSets (config);

    // The heard set follows every control that glides; the idle one keeps what it was loaded with.
    engines[(size_t) active * 2].configure (config, false);
    engines[(size_t) active * 2 + 1].configure (config, false);
    const double effective = engines[(size_t) active * 2].effectiveGain();
    effectiveGainRamps[(size_t) active].setTargetValue ((float) effective);

    const double padDb = params.on (param ("pad")) ? -20.0 : 0.0;
    const bool match = params.index (param ("autogain")) == 1;
    padRamp.setTargetValue ((float) padDb);
    colourRamp.setTargetValue (params.on (param ("coloron")) ? 1.0f : 0.0f);
    deltaRamp.setTargetValue (params.on (param ("delta")) ? 1.0f : 0.0f);
    autogainRamp.setTargetValue (match ? 1.0f : 0.0f);

    juce::dsp::AudioBlock<float> block (slice);
    auto up = oversampler.up (block);

    inputPeak = 0.0;
    runEngines (up, c > 1 && up.getNumChannels() > 1);
    oversampler.down (block);

    // Input the frame had to repair (held at its +60 dBFS bound) would ring on in the filters
    // and cores for a long while: the circuit forgets it, and Match does not measure it.
    bool repaired = false;

    for (int ch = 0; ch < c; ++ch)
        repaired |= power.dry().getMagnitude (ch, 0, n) >= repairedInputLevel;

    if (repaired)
        for (auto& engine : engines)
            engine.reset();

    applyMatch (slice, n, c, repaired);
    return { padDb, effective, match };
}

void PreampProcessor::switchEngineSets (const PreampConfig& config)
{
    identity = readIdentity();

    // Early in a crossfade the outgoing set is still the louder: reload the incoming one instead.
    const bool crossfading = crossfade < 1.0f;

    if (! (crossfading && crossfade < 0.5f))
        active = 1 - active;

    auto& left = engines[(size_t) active * 2];
    auto& right = engines[(size_t) active * 2 + 1];

    for (auto* engine : { &left, &right })
    {
        engine->configure (config, true);
        engine->reset();
    }

    effectiveGainRamps[(size_t) active].setCurrentAndTargetValue ((float) left.effectiveGain());
    crossfade = 0.0f;
}

void PreampProcessor::BlockScratch::resize (size_t samples)
{
    for (auto* v : { &inLeft, &inRight, &activeLeft, &activeRight, &idleLeft, &idleRight })
        v->assign (samples, 0.0);

    controls.assign (samples, SampleControls {});
}

void PreampProcessor::runSet (int set, const double* inLeft, const double* inRight, double* outLeft,
                              double* outRight, int numSamples, bool stereo) noexcept
{
    auto& left = engines[(size_t) set * 2];
    std::copy (inLeft, inLeft + numSamples, outLeft);

    if (! stereo)
    {
        left.processBlock (outLeft, numSamples);
        std::copy (outLeft, outLeft + numSamples, outRight);
        return;
    }

    std::copy (inRight, inRight + numSamples, outRight);
    PreampEngine::processPair (left, engines[(size_t) set * 2 + 1], outLeft, outRight, numSamples);
}

void PreampProcessor::runEngines (juce::dsp::AudioBlock<float> up, bool stereo)
{
    auto* left = up.getChannelPointer (0);
    auto* right = stereo ? up.getChannelPointer (1) : nullptr;
    const int samples = std::min ((int) up.getNumSamples(), (int) scratch.controls.size());

    auto* inL = scratch.inLeft.data();
    auto* inR = scratch.inRight.data();
    HeldDbGain padGainOf;

    for (int i = 0; i < samples; ++i)
    {
        auto& s = scratch.controls[(size_t) i];
        s = { padRamp.getNextValue(), colourRamp.getNextValue(), autogainRamp.getNextValue(), deltaRamp.getNextValue() };
        const double padGain = padGainOf (s.padDb);
        inL[i] = padGain * left[i];
        inR[i] = stereo ? padGain * right[i] : inL[i];
        inputPeak = std::max (inputPeak, std::abs (inL[i]));
    }

    // The engines run whole blocks; the outgoing set only as long as the crossfade lasts.
    runSet (active, inL, inR, scratch.activeLeft.data(), scratch.activeRight.data(), samples, stereo);

    int fading = 0;

    for (float position = crossfade; fading < samples && position < 1.0f; ++fading)
        position = (float) std::min (1.0, position + crossfadeStep);

    if (fading > 0)
        runSet (1 - active, inL, inR, scratch.idleLeft.data(), scratch.idleRight.data(), fading, stereo);

    // The clean blend, delta and static compensation of one set's sample.
    struct SetGains
    {
        HeldDbGain clean, compensation;
    };

    std::array<SetGains, 2> gains;

    const auto finish = [&] (int set, int i, double wL, double wR, double& yL, double& yR)
    {
        const auto& s = scratch.controls[(size_t) i];
        const double e = effectiveGainRamps[(size_t) set].getNextValue();
        const double clean = gains[(size_t) set].clean (e);
        const double cL = clean * inL[i], cR = clean * inR[i];

        yL = cL + (wL - cL) * s.colour;
        yR = cR + (wR - cR) * s.colour;

        if (s.delta > 0.0001)
        {
            yL -= cL * s.delta;
            yR -= cR * s.delta;
        }

        const double compensation = gains[(size_t) set].compensation (-(s.padDb + e) * s.autogain);
        yL *= compensation;
        yR *= compensation;
    };

    for (int i = 0; i < samples; ++i)
    {
        double yL, yR;
        finish (active, i, scratch.activeLeft[(size_t) i], scratch.activeRight[(size_t) i], yL, yR);

        if (i < fading)
        {
            double zL, zR;
            finish (1 - active, i, scratch.idleLeft[(size_t) i], scratch.idleRight[(size_t) i], zL, zR);
            yL = zL + (yL - zL) * crossfade;
            yR = zR + (yR - zR) * crossfade;
            crossfade = (float) std::min (1.0, crossfade + crossfadeStep);
        }

        left[i] = (float) yL;

        if (stereo)
            right[i] = (float) yR;
    }
}

void PreampProcessor::applyMatch (juce::AudioBuffer<float>& processed, int n, int c, bool repaired)
{
    if (params.index (param ("autogain")) != 1)
    {
        dryAverage = wetAverage = 1.0e-6;
        residualDb = 0.0;
        drySum = wetSum = 0.0;
        windowFill = 0;
        matchRamp.setTargetValue (1.0f);
    }

    const bool measuring = params.index (param ("autogain")) == 1 && ! repaired;

    // Measured over fixed windows rather than host blocks, so the result does not depend on
    // how the host cuts the audio.
    for (int i = 0; i < n; ++i)
    {
        if (measuring)
        {
            for (int ch = 0; ch < c; ++ch)
            {
                const double dry = power.dry().getSample (ch, i);
                const double wet = processed.getSample (ch, i);
                drySum += dry * dry;
                wetSum += wet * wet;
            }

            if (++windowFill == matchWindow)
            {
                updateMatch (drySum / (matchWindow * c), wetSum / (matchWindow * c));
                drySum = wetSum = 0.0;
                windowFill = 0;
            }
        }

        const float gain = matchRamp.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            processed.getWritePointer (ch)[i] *= gain;
    }
}

void PreampProcessor::updateMatch (double dryPower, double wetPower)
{
    // Silence says nothing about level: the residual holds.
    if (dryPower > 1.0e-7 && wetPower > 1.0e-9)
    {
        const double dt = matchWindow / std::max (getHostRate(), 1.0);
        const double a = 1.0 - std::exp (-dt / matchAverageSeconds);
        dryAverage += (dryPower - dryAverage) * a;
        wetAverage += (wetPower - wetAverage) * a;
        const double target = std::clamp (10.0 * std::log10 (dryAverage / std::max (wetAverage, 1.0e-12)),
                                          -matchRangeDb, matchRangeDb);
        const double slew = matchSlewDbPerSecond * dt;
        residualDb += std::clamp (target - residualDb, -slew, slew);
    }

    matchRamp.setTargetValue ((float) dbGain (residualDb));
}

void PreampProcessor::applyOutputStage (juce::AudioBuffer<float>& slice, int n, int c)
{
    outputRamp.setTargetValue (params.gain (param ("output")));
    phaseRamp.setTargetValue (params.on (param ("phase")) ? -1.0f : 1.0f);

    for (int i = 0; i < n; ++i)
    {
        const float gain = outputRamp.getNextValue() * phaseRamp.getNextValue();

        for (int ch = 0; ch < c; ++ch)
            slice.getWritePointer (ch)[i] *= gain;
    }

    power.apply (slice, n, c);
}

void PreampProcessor::publishEngineMeters (bool stereo)
{
    const auto* set = &engines[(size_t) active * 2];
    const double stress = std::max (set[0].stressPeak(), set[1].stressPeak());

    for (auto& engine : engines)
        engine.clearStressPeak();

    // Only the channels in use: an idle right engine would otherwise show its core's rest.
    const double flux = stereo ? std::max (set[0].fluxDeviation(), set[1].fluxDeviation()) : set[0].fluxDeviation();

    meterStress.store ((float) stress);
    meterFlux.store ((float) flux);
}

void PreampProcessor::bypassed()
{
    meterStress.store (0.0f);
    meterFlux.store (0.0f);
}
} // namespace jx::pre
