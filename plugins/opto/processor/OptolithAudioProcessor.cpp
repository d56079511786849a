/*
 * Connects the compressor's parameters to its engine. Preparing sizes the supply array and readies
 * the engine; after that each slice reads the parameters afresh, configures the engine, processes
 * the audio in place and stores the meters. The meters are atomics, so the editor can read them
 * while audio runs, and the bypassed path publishes the engine's meters as well.
 */
#include "OptolithAudioProcessor.h"

#include "shell/chassis/SupplyRipple.h"
#include "shell/processor/BlockLevels.h"

namespace jx::opto
{
using opto::param;

namespace
{
const UnitDescription& optoDescription()
{
    // A local static is built on first use, so it is ready when the base constructor asks for it.
    static const UnitDescription description {
        "JX Opto",
        { "JX Opto", 0.30f, 0.30f, 0.50f, -66.0f },
        opto::parameterTable,
        {},
        0.03,   // power fade
        0.03,   // delta fade
        0.05,   // input and output trims
        {
            .enginesMix = true,          // each model slot mixes its own dry signal back
            .enginesMatchLevel = true,   // and matches its own level, handing it over in a fade
        },
    };
    return description;
}
} // namespace

OptolithAudioProcessor::OptolithAudioProcessor()
    : UnitProcessor (optoDescription())
{
}

OptolithAudioProcessor::~OptolithAudioProcessor() = default;

OptoEngineSettings OptolithAudioProcessor::readSettings() const noexcept
{
    OptoEngineSettings s;
    s.slot = { params.plain (param ("model")) > 0.5f ? 1 : 0, params.index (param ("unit")), params.plain (param ("pair")) };
    s.attack = params.plain (param ("attack"));
    s.release = params.plain (param ("release"));
    s.tail = params.plain (param ("tail"));
    s.thd = params.plain (param ("thd"));
    s.iron = params.plain (param ("iron"));
    s.tilt = params.plain (param ("tilt"));
    s.cal = params.plain (param ("cal"));
    s.drive = params.gain (param ("gain"));
    s.peakReduction = params.plain (param ("peakreduction"));
    s.linked = params.index (param ("channelmode")) == 0;
    s.limit = params.plain (param ("mode")) > 0.5f;
    s.colourOn = params.on (param ("coloron"));
    s.mix = params.plain (param ("mix"));
    // The cast relies on OptoAutogainMode numbering its modes in the order of the autogain
    // choices.
    s.autogain = (OptoAutogainMode) params.index (param ("autogain"));
    return s;
}

//==============================================================================
float OptolithAudioProcessor::prepareEngines (double sr, int n)
{
    // Sized here so that processEngines can fill it without allocating on the audio thread.
    supply.assign ((size_t) n, 1.0f);
    engine.configure (readSettings());
    engine.prepare (sr, n, 2);
    publishEngineMeters();
    return engine.latency();
}

void OptolithAudioProcessor::bypassed()
{
    engine.rest();
    // Published after the engine is put to rest, so the values come from the resting engine and
    // not from the last processed block.
    publishEngineMeters();
}

void OptolithAudioProcessor::completeRestoredState (juce::ValueTree& tree)
{
    // Blocks saved before the channel mode existed ran linked.
    if (! tree.getChildWithProperty ("id", "channelmode").isValid())
    {
        // Value 0 is Linked. A tree that already names a channel mode is left alone, and the null
        // undo manager keeps this addition out of the undo history.
        juce::ValueTree channelMode ("PARAM");
        channelMode.setProperty ("id", "channelmode", nullptr);
        channelMode.setProperty ("value", 0, nullptr);
        tree.appendChild (channelMode, nullptr);
    }
}

//==============================================================================
void OptolithAudioProcessor::processEngines (juce::AudioBuffer<float>& slice, int n, int c)
{
    auto settings = readSettings();
    settings.referencePower = meanSquare (power.dry(), n, c);
    settings.inputRepaired = isInputRepaired();
    if (settings.colourOn)
    {
        // Slices never exceed the prepared size, which the array holds.
        supplyRipple (getChassisClient(), supply.data(), n);
        // The engine gets a pointer into the member array, not a copy, so the array must not be
        // resized or refilled until process returns. With saturation off the ripple is not
        // computed and the pointer keeps its default.
        settings.supply.perSample = supply.data();
    }

    engine.configure (settings);
    engine.process (slice.getArrayOfWritePointers(), c, n);

    const auto meters = engine.meters();
    meterGr.store (meters.gainReductionDb);
    meterAutogain.store (meters.autogainDb);
    publishEngineMeters();
}

void OptolithAudioProcessor::publishEngineMeters()
{
    // Each store is atomic by itself but the three are not one unit, so a reader may see values
    // from two neighbouring blocks.
    const auto meters = engine.meters();
    meterTube.store (meters.tube);
    meterFlux.store (meters.flux);
    meterMemory.store (meters.memory);
}
} // namespace jx::opto
