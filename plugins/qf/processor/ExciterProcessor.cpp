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
    };
    return description;
}

// Twice the rate below this host rate; none at or above it.
constexpr double oversamplingBelowRate = 88200.0;

constexpr double inputRampSeconds = 0.03;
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
    const double k = 0.5 * std::clamp (std::log2 (22050.0 / std::max (config.hftune, 1.0)) / 5.0, 0.1, 1.0);
    const double a = std::clamp (config.girth, 0.0, 1.0);
    return -10.0 * std::log10 (1.0 + 40.0 * g * g * k + 0.45 * a) - inputDb;
}

//==============================================================================
float ExciterProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    oversampler.prepare (2, sampleRate < oversamplingBelowRate ? 1 : 0, OversamplingFilter::halfBandFir, maximumBlockSize);

    const double engineRate = sampleRate * oversampler.factor();
    const auto config = readConfig();

    for (int ch = 0; ch < 2; ++ch)
        channels[(size_t) ch].prepare (engineRate, config, ch);

    inputRamp.resetTo (sampleRate, inputRampSeconds, params.gain (param ("input")));
    outputRamp.resetTo (sampleRate, outputRampSeconds, params.gain (param ("output")));
    matchRampDb.resetTo (sampleRate, matchRampSeconds, 0.0f);
    meterAutogain.store (0.0f);

    return oversampler.latency();
}

void ExciterProcessor::beginSlice (int)
{
    const auto config = readConfig();
    for (int ch = 0; ch < 2; ++ch)
        channels[(size_t) ch].configure (config, ch, false);

    const bool match = params.index (param ("autogain")) == 1;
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

void ExciterProcessor::applyInput (juce::AudioBuffer<float>& slice, int n, int c)
{
    inputRamp.setTargetValue (params.gain (param ("input")));
    auto* const* data = slice.getArrayOfWritePointers();

    if (inputRamp.isSmoothing())
    {
        for (int m = 0; m < n; ++m)
        {
            const float g = inputRamp.getNextValue();

            for (int ch = 0; ch < c; ++ch)
                data[ch][m] *= g;
        }
    }
    else
    {
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (data[ch], inputRamp.getTargetValue(), n);
    }

}

void ExciterProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The input meter reads the first channel after the input gain.
    float peak = 0.0f;
    for (int m = 0; m < numSamples; ++m)
        peak = std::max (peak, std::abs (slice.getReadPointer (0)[m]));

    meterIn.store (juce::Decibels::gainToDecibels (peak, meterFloorDb));

    juce::dsp::AudioBlock<float> block (slice);
    auto up = oversampler.up (block);
    const auto upSamples = (int) up.getNumSamples();

    auto* l = up.getChannelPointer (0);

    // A mono layout leaves the right channel at rest (the oversampler keeps two channels).
    if (numChannels > 1 && up.getNumChannels() > 1)
        ExciterChannel::processStereo (channels[0], channels[1], l, up.getChannelPointer (1), upSamples);
    else
        channels[0].processBlock (l, upSamples);

    oversampler.down (block);
    updateEngineMeters (numChannels);
}

void ExciterProcessor::applyOutput (juce::AudioBuffer<float>& slice, int n, int c)
{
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
        const float match = matchMoving ? linearGain (matchRampDb.getNextValue()) : restingMatch;
        const float g = outputRamp.getNextValue() * match;

        for (int ch = 0; ch < c; ++ch)
            data[ch][m] *= g;
    }
}

void ExciterProcessor::updateEngineMeters (int numChannels)
{
    // Only the channels in use: an idle right channel would hold the side meter at 0 dB in mono.
    float side = -std::numeric_limits<float>::infinity();
    float gr = 0.0f, stress = 0.0f;

    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
    {
        const auto& engine = channels[(size_t) ch];
        const double inputEnergy = engine.getInputEnergy();
        const double sideDb = inputEnergy >= 1.0e-10
                                  ? 10.0 * std::log10 (std::max (engine.getSideEnergy(), 1.0e-12) / inputEnergy)
                                  : (double) sideFloorDb;
        side = std::max (side, (float) sideDb);
        gr = std::max (gr, (float) engine.getGainReduction());
        stress = std::max (stress, (float) engine.getStress());
    }

    meterSide.store (std::isfinite (side) ? side : sideFloorDb);
    meterGr.store (gr);
    meterStress.store (stress);
}
} // namespace jx::qf
