#include "FetCompProcessor.h"

namespace jx::fet
{
using fet::param;

namespace
{
const UnitDescription& fetDescription()
{
    static const UnitDescription description {
        "JX FET",
        { "JX FET", 0.30f, 0.40f, 0.50f, -66.0f },
        fet::parameterTable,
    };
    return description;
}

// Twice the rate below this host rate; none at or above it.
constexpr double oversamplingBelowRate = 88200.0;
} // namespace

FetCompProcessor::FetCompProcessor()
    : UnitProcessor (fetDescription())
{
}

FetCompProcessor::~FetCompProcessor() = default;

FetSettings FetCompProcessor::readSettings() const
{
    const auto& p = values();
    FetSettings s;
    s.model = p.index (param ("model"));
    s.stage = p.index (param ("stage"));
    s.rev = p.index (param ("rev")) == 1;
    s.r4 = p.on (param ("r4"));
    s.r8 = p.on (param ("r8"));
    s.r12 = p.on (param ("r12"));
    s.r20 = p.on (param ("r20"));
    s.atkoff = p.on (param ("atkoff"));
    s.autorel = p.on (param ("autorel"));
    s.dirty = p.on (param ("dirty"));
    s.limiter = p.on (param ("limiter"));
    s.gateon = p.on (param ("gateon"));
    s.scemph = p.on (param ("scemph"));
    s.coloron = p.on (param ("coloron"));
    s.gatemode = p.index (param ("gatemode")) == 1;
    s.ratio = p.plain (param ("ratio"));
    s.thresh = p.plain (param ("thresh"));
    s.attack = p.plain (param ("attack"));
    s.release = p.plain (param ("release"));
    s.bias = p.plain (param ("bias"));
    s.gatethresh = p.plain (param ("gatethresh"));
    s.gaterel = p.plain (param ("gaterel"));
    s.schpf = p.plain (param ("schpf"));
    s.drive = p.plain (param ("drive"));
    s.knee = p.index (param ("knee"));
    return s;
}

FetStereoControls FetCompProcessor::readControls() const
{
    FetStereoControls controls;
    controls.link = params.plain (param ("link")) / 100.0;
    controls.calibration = params.plain (param ("cal"));
    controls.listen = params.on (param ("sclisten"));
    controls.supply = (double) supplyGain.load (std::memory_order_relaxed);
    return controls;
}

//==============================================================================
float FetCompProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    oversampler.prepare (2, sampleRate < oversamplingBelowRate ? 1 : 0, OversamplingFilter::halfBandFir, maximumBlockSize);

    const double osr = sampleRate * oversampler.factor();
    const auto controls = readControls();
    stereo.prepare (osr, controls);
    transientAnalysis.prepare (sampleRate, osr, juce::roundToInt (oversampler.latency()));

    stereo.setUnit (params.index (param ("unit")), (double) params.plain (param ("pair")));
    stereo.update (readSettings(), controls);

    return oversampler.latency();
}

void FetCompProcessor::beginSlice (int)
{
    stereo.setUnit (params.index (param ("unit")), (double) params.plain (param ("pair")));
    stereo.update (readSettings(), readControls());
}

void FetCompProcessor::inputTrimmed (const juce::AudioBuffer<float>& slice, int numSamples)
{
    const auto* left = slice.getReadPointer (0);

    for (int m = 0; m < numSamples; ++m)
        transientAnalysis.inputSample (m, std::abs (left[m]), transients);
}

void FetCompProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    juce::dsp::AudioBlock<float> block (slice);
    auto up = oversampler.up (block);

    // The oversampler always hands back its two prepared channels; a mono layout leaves the
    // right circuit and the link at rest.
    float* right = numChannels > 1 ? up.getChannelPointer (1) : nullptr;
    const FetScopeTap tap { transientAnalysis, transients, oversampler.factor() };
    stereo.process (up.getChannelPointer (0), right, (int) up.getNumSamples(), &tap);

    oversampler.down (block);
    transientAnalysis.outputBlock (slice.getReadPointer (0), numSamples, transients);

    const auto m = stereo.meters (numChannels);
    meterGr.store (m.gainReductionDb);
    meterFet.store (m.fet);
    meterStage.store (m.stage);
    meterFlux.store (m.flux);
    meterGate.store (m.gateDb);
}

void FetCompProcessor::bypassed()
{
    for (auto* meter : { &meterFet, &meterStage, &meterFlux, &meterGate })
        meter->store (0.0f);
}

bool FetCompProcessor::autogainSuspended() const
{
    // While the side chain is heard, or still fading out, the output says nothing about level.
    return params.on (param ("sclisten")) || stereo.listenAmount() > 1.0e-4f;
}
} // namespace jx::fet
