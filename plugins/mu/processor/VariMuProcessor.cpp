/*
 * Feeds the parameters and the chassis supply into the engine and publishes its meters. For each
 * slice the supply factors are written first, then the settings go to configure(), and then the
 * engine runs. The meters are stored last, so they describe the slice just finished.
 */
#include "VariMuProcessor.h"

#include "shell/chassis/SupplyRipple.h"

namespace jx::mu
{
namespace
{
const UnitDescription& muDescription()
{
    // Built once on first use. It cannot be a member, because the base constructor takes it before
    // this class's members exist.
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

MuEngineSettings VariMuProcessor::readEngineSettings() const noexcept
{
    // The supply stays at its defaults here; processEngines() adds the per-sample factors.
    return { readSlotConfig(), readSlotControls(), params.plain (param ("cal")), {} };
}

//==============================================================================
float VariMuProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    engine.configure (readEngineSettings());
    engine.prepare (sampleRate, maximumBlockSize, 2);
    // Allocated here so that processing needs no allocation; a block size of zero or less still
    // leaves one element.
    supplyFactors.assign ((size_t) std::max (1, maximumBlockSize), 1.0f);
    publishEngineMeters();
    return engine.latency();
}

void VariMuProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The frame slices host blocks to the prepared size, so the factors always fit.
    const int n = std::min (numSamples, (int) supplyFactors.size());
    supplyRipple (getChassisClient(), supplyFactors.data(), n);

    auto settings = readEngineSettings();
    // The settings carry a pointer into supplyFactors, whose storage stays put until
    // prepareEngines() assigns it again.
    settings.supply.perSample = supplyFactors.data();
    engine.configure (settings);
    engine.process (slice.getArrayOfWritePointers(), numChannels, numSamples);

    meterGr.store (engine.meters().gainReductionDb);
    publishEngineMeters();
}

void VariMuProcessor::bypassed()
{
    // Rests first, so the published meters show the rested engine.
    engine.rest();
    publishEngineMeters();
}

void VariMuProcessor::publishEngineMeters()
{
    const auto meters = engine.meters();
    meterCv.store (meters.controlVolts);
    meterBite.store (meters.bite);
}
} // namespace jx::mu
