/*
 * Translates the plug-in's parameters into engine settings and the engine's results into meters.
 * Settings are gathered anew at preparation and at the start of each slice, then handed to the
 * engine in one call, after which the slice is processed in place. The audio thread publishes its
 * readings through atomics that the editor polls, so neither side waits for the other.
 */
#include "FetCompProcessor.h"

namespace jx::fet
{
using fet::param;

namespace
{
const UnitDescription& fetDescription()
{
    // Built once on first use and shared by the processor instances, so the description outlives
    // each of them.
    static const UnitDescription description {
        "JX FET",
        { "JX FET", 0.30f, 0.40f, 0.50f, -66.0f },
        fet::parameterTable,
    };
    return description;
}
} // namespace

FetCompProcessor::FetCompProcessor()
    : UnitProcessor (fetDescription())
{
    // The engine keeps working with this object, which is declared before fetEngine and is
    // therefore destroyed after it.
    fetEngine.setTransientMeters (&transients);
}

FetCompProcessor::~FetCompProcessor() = default;

FetSettings FetCompProcessor::readSettings() const
{
    // Reads every control anew and caches nothing, so the editor's timer and the audio thread can
    // both call this. A control changed during the read may show up in this snapshot or only in
    // the next.
    const auto& p = values();
    FetSettings s;
    s.model = p.index (param ("model"));
    s.stage = p.index (param ("stage"));
    // A two-way choice becomes a flag here: index 1 is true, any other index false. The gatemode
    // choice is read the same way.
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
    // The parameter is a percentage while the engine expects 0..1, so 50 becomes 0.5.
    controls.link = params.plain (param ("link")) / 100.0;
    controls.calibration = params.plain (param ("cal"));
    controls.listen = params.on (param ("sclisten"));
    // Relaxed order is enough because this single number guards no other data.
    controls.supply = (double) supplyGain.load (std::memory_order_relaxed);
    return controls;
}

FetEngineSettings FetCompProcessor::readEngineSettings() const
{
    return { readSettings(), readControls(), params.index (param ("unit")), (double) params.plain (param ("pair")) };
}

//==============================================================================
float FetCompProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // Configuring first lets the engine prepare with the current controls rather than its
    // defaults. The latency is read last, once preparation has settled it.
    fetEngine.configure (readEngineSettings());
    fetEngine.prepare (sampleRate, maximumBlockSize, 2);
    return fetEngine.latency();
}

void FetCompProcessor::beginSlice (int)
{
    // Settings are fixed for the whole slice, so a parameter change takes effect at the next slice
    // boundary.
    fetEngine.configure (readEngineSettings());
}

void FetCompProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    fetEngine.process (slice.getArrayOfWritePointers(), numChannels, numSamples);

    // Read after processing, so the meters describe the slice just finished.
    const auto m = fetEngine.meters();
    meterGr.store (m.gainReductionDb);
    meterFet.store (m.fet);
    meterStage.store (m.stage);
    meterFlux.store (m.flux);
    meterGate.store (m.gateDb);
}

void FetCompProcessor::bypassed()
{
    // Clears what the last processed slice left behind, so the page doesn't show stale activity; 0
    // also means an open gate. The inherited meterGr is not touched here.
    for (auto* meter : { &meterFet, &meterStage, &meterFlux, &meterGate })
        meter->store (0.0f);
}

// The switch reacts at once and the engine's blend follows by a ramp, so both are checked; a blend
// of 1.0e-4 or less counts as faded out.
bool FetCompProcessor::autogainSuspended() const
{
    // While the side chain is heard, or still fading out, the output says nothing about level.
    return params.on (param ("sclisten")) || fetEngine.listenAmount() > 1.0e-4f;
}
} // namespace jx::fet
