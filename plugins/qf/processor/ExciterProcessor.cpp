/*
 * Connects the parameters to the exciter engine and adds the output stage. For a slice, beginSlice
 * turns the controls into a configuration and a Match target, processEngines meters the input and
 * runs the engine in place, and applyOutput multiplies in the Output and Match gains. The two
 * ramps carry their gain from slice to slice, so there they are retargeted, not reset.
 */
#include "ExciterProcessor.h"

#include "plugins/qf/dsp/SidebandGain.h"
#include "shell/processor/BlockLevels.h"
#include "shell/dsp/UnitScatter.h"

namespace jx::qf
{
namespace
{
const UnitDescription& exciterDescription()
{
    static const UnitDescription description {
        .name = "JX QF",
        .chassis = { "JX QF", 0.35f, 0.25f, 0.55f, -70.0f },
        .parameters = qf::parameterTable,
        .autogain = {},
        .powerFadeSeconds = 0.03,
        .deltaFadeSeconds = 0.03,
        .frame = { .enginesMatchLevel = true },   // Match is static, from the controls, in the output stage
        .inputRampSeconds = 0.03,
    };
    return description;
}

constexpr double outputRampSeconds = 0.05;
constexpr double matchRampSeconds = 0.15;

// How much of the chassis supply's movement reaches the exciter's rail.
constexpr float supplyShare = 0.55f;

constexpr float sideFloorDb = -60.0f;

float linearGain (float db) noexcept { return (float) decibelsToGain ((double) db); }
} // namespace

ExciterProcessor::ExciterProcessor()
    : UnitProcessor (exciterDescription())
{
}

ExciterProcessor::~ExciterProcessor() = default;

ExciterConfig ExciterProcessor::readConfig() const
{
    const auto& p = values();
    ExciterConfig c;
    c.hftune = p.plain (param ("hftune"));
    c.harm = p.plain (param ("harm")) / 100.0;
    c.mix = p.plain (param ("qfmix")) / 100.0;
    c.lftune = p.plain (param ("lftune"));
    c.girth = p.plain (param ("girth")) / 100.0;
    c.overhang = p.plain (param ("overhang"));
    c.coloron = p.on (param ("coloron"));
    c.cal = p.plain (param ("cal"));
    c.unit = p.index (param ("unit"));
    c.pair = p.plain (param ("pair"));
    c.rail = (double) jx::railShare (supplyGain.load (std::memory_order_relaxed), supplyShare);
    return c;
}

double ExciterProcessor::matchGainDb (const ExciterConfig& config, double inputDb) noexcept
{
    // What the sideband and the girth band add to the level, estimated from the controls alone.
    const double g = sidebandGain (config.mix);
    // The sideband's weight grows with the octaves from Tune up to 22050 Hz, out of five: 3000 Hz
    // leaves 2.88 octaves, so 0.58, halved to 0.29. The clamp keeps the weight positive even if
    // Tune reaches 22050 Hz.
    const double k = 0.5 * std::clamp (std::log2 (22050.0 / std::max (config.hftune, 1.0)) / 5.0, 0.1, 1.0);
    const double a = std::clamp (config.girth, 0.0, 1.0);
    return -10.0 * std::log10 (1.0 + 40.0 * g * g * k + 0.45 * a) - inputDb;
}

//==============================================================================
float ExciterProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // Must come before the engine's prepare, which sets up the channels from the settings stored
    // here.
    engine.configure (readConfig());
    engine.prepare (sampleRate, maximumBlockSize, 2);

    outputRamp.resetTo (sampleRate, outputRampSeconds, params.gain (param ("output")));
    matchRampDb.resetTo (sampleRate, matchRampSeconds, 0.0f);
    meterAutogain.store (0.0f);

    // The exact latency, which may be fractional; the engine's prepare returns a rounded one.
    return engine.latency();
}

void ExciterProcessor::beginSlice (int)
{
    const auto config = readConfig();
    engine.configure (config);

    const bool match = params.index (param ("autogain")) == 1;
    // Off targets 0 dB, so switching Match off glides back through the ramp instead of jumping.
    const auto matchDb = match ? (float) matchGainDb (config, params.plain (param ("input"))) : 0.0f;
    matchRampDb.setTargetValue (matchDb);
    meterAutogain.store (matchDb);   // the readout shows where the gain is going
}

void ExciterProcessor::bypassed()
{
    meterSide.store (sideFloorDb);
    meterStress.store (0.0f);
    meterAutogain.store (matchRampDb.getTargetValue());   // the Match readout keeps its value
}

void ExciterProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The input meter reads the first channel after the input gain.
    float peak = 0.0f;
    // Taken before the engine runs, since process overwrites the slice in place.
    for (int m = 0; m < numSamples; ++m)
        peak = std::max (peak, std::abs (slice.getReadPointer (0)[m]));

    meterIn.store (juce::Decibels::gainToDecibels (peak, meterFloorDb));

    engine.process (slice.getArrayOfWritePointers(), numChannels, numSamples);

    const auto meters = engine.meters();
    meterSide.store (meters.sideDb);
    meterGr.store (meters.gainReductionDb);
    meterStress.store (meters.stress);
}

void ExciterProcessor::applyOutput (juce::AudioBuffer<float>& slice, int n, int c)
{
    // Set before the isSmoothing test, so that a changed Output is ramped in this slice and does
    // not slip into the constant-gain path.
    outputRamp.setTargetValue (params.gain (param ("output")));
    auto* const* data = slice.getArrayOfWritePointers();

    // The Match gain moves only after a change of its controls; at rest it costs no power per sample.
    const bool matchMoving = matchRampDb.isSmoothing();
    const float restingMatch = linearGain (matchRampDb.getTargetValue());

    if (! matchMoving && ! outputRamp.isSmoothing())
    {
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (data[ch], outputRamp.getTargetValue() * restingMatch, n);

        return;
    }

    for (int m = 0; m < n; ++m)
    {
        // Match ramps in dB and is converted sample by sample, while Output ramps as linear gain.
        // Stepping both outside the channel loop gives the channels the same gain and keeps the
        // ramp times independent of the channel count.
        const float match = matchMoving ? linearGain (matchRampDb.getNextValue()) : restingMatch;
        const float g = outputRamp.getNextValue() * match;

        for (int ch = 0; ch < c; ++ch)
            data[ch][m] *= g;
    }
}

} // namespace jx::qf
