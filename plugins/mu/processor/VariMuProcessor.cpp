#include "VariMuProcessor.h"

#include "shell/chassis/SupplyRipple.h"

namespace jx::mu
{
namespace
{
const UnitDescription& muDescription()
{
    static const UnitDescription description {
        "JX Mu",
        { "JX Mu", 0.5f, 0.6f, 0.8f, -62.0f },
        mu::parameterTable,
        {},
        0.03,   // power fade
        0.03,   // delta fade
        0.05,   // input and output trims
    };
    return description;
}

// Twice the rate below this host rate; none at or above it.
constexpr double oversamplingBelowRate = 88200.0;

// The Bite lamp is full at this grid current and falls back with this time constant.
constexpr double fullBiteAmps = 2.5e-5;
constexpr double biteDecaySeconds = 0.15;
} // namespace

VariMuProcessor::VariMuProcessor()
    : UnitProcessor (muDescription())
{
}

VariMuProcessor::~VariMuProcessor() = default;

MuSlotConfig VariMuProcessor::readSlotConfig() const noexcept
{
    const auto& p = values();
    return mu::readSlotConfig (p.plain (param ("unit")), p.plain (param ("mode")), p.plain (param ("channelmode")));
}

MuSlotControls VariMuProcessor::readSlotControls() const noexcept
{
    const auto& p = values();
    MuSlotControls c;
    c.timeconst = p.plain (param ("timeconst"));
    c.schpf = p.plain (param ("schpf"));
    c.bias = p.plain (param ("bias"));
    c.iron = p.plain (param ("iron"));
    c.pair = p.plain (param ("pair"));
    return c;
}

//==============================================================================
float VariMuProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    oversampler.prepare (2, sampleRate < oversamplingBelowRate ? 1 : 0, OversamplingFilter::halfBandFir, maximumBlockSize);

    bank.prepare (sampleRate * oversampler.factor(), readSlotConfig(), readSlotControls(), params.plain (param ("cal")));

    supplyFactors.assign ((size_t) std::max (1, maximumBlockSize), 1.0f);
    bite = 0.0;
    meterCv.store (0.0f);
    meterBite.store (0.0f);

    return oversampler.latency();
}

void VariMuProcessor::beginSlice (int)
{
    bank.select (readSlotConfig());
    bank.applySettings (readSlotControls());
    bank.setCalibration (params.plain (param ("cal")));
}

void VariMuProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The frame slices host blocks to the prepared size, so the factors always fit.
    const int n = std::min (numSamples, (int) supplyFactors.size());
    supplyRipple (getChassisClient(), supplyFactors.data(), n);

    juce::dsp::AudioBlock<float> block (slice);
    auto up = oversampler.up (block);

    // The oversampler always hands back its two prepared channels; a mono bus runs the first
    // stage of each slot only.
    float* right = numChannels > 1 ? up.getChannelPointer (1) : nullptr;
    bank.process (up.getChannelPointer (0), right, (int) up.getNumSamples(), supplyFactors.data(), n,
                  oversampler.factor());

    oversampler.down (block);

    const auto m = bank.meters();
    const double blockSeconds = numSamples / getHostRate();
    bite = std::max (bite * std::exp (-blockSeconds / biteDecaySeconds), std::min (m.peakGridCurrent / fullBiteAmps, 1.0));

    meterGr.store ((float) m.gainReductionDb);
    meterCv.store ((float) m.controlVolts);
    meterBite.store ((float) bite);
}

void VariMuProcessor::bypassed()
{
    bite = 0.0;
    meterCv.store (0.0f);
    meterBite.store (0.0f);
}
} // namespace jx::mu
