/*
 * Takes each block through a fixed path: supply exchange with the chassis, input trim, an aligned
 * dry copy, the compressor chain, the order fade, loudness match, mix and delta, output trim and
 * power fade. Parameters are read afresh for each block through slotKeyTable, so the slots follow
 * the controls without any change messages. The rail the chain leaves after one block scales the
 * next block's slots, which makes the block order part of the sound. prepareEngines has to run
 * first, since the chain's latency sizes the dry path and the order fade.
 */
#include "ClampProcessor.h"

#include "ClampCurveProbe.h"
#include "plugins/strip/dsp/MatchBypass.h"
#include "shell/processor/BlockLevels.h"

namespace jx::clamp
{
namespace
{
const UnitDescription& clampDescription()
{
    // Built on the first call and kept until the program ends, so the reference given to the base
    // class holds for every instance.
    static const UnitDescription description {
        .name = "JX Clamp",
        .chassis = { "JX Clamp", 1.00f, 0.85f, 0.60f, -66.0f },
        .parameters = parameterTable,
        .autogain = strip::matchBypassLaw,
        .powerFadeSeconds = 0.03,
        .trimRampSeconds = 0.05,
    };
    return description;
}

} // namespace

ClampProcessor::ClampProcessor()
    : UnitProcessor (clampDescription())
{
    // A restored state keeps the version its block carried.
    setSchemaVersion (1, false);
    // The probe measures at a full rail of 1.0, so supply sag in the running audio does not bend
    // the curves it shows. probeRate stays 0 until prepareEngines has stored a rate.
    probe = std::make_unique<ClampCurveProbe> (*this, probeRate,
                                               [this] (int slot, strip::CompSlotControls& controls)
                                               { readControls (slot, controls, 1.0f); });
}

ClampProcessor::~ClampProcessor()
{
    // The probe's thread reads the parameters: it stops before anything else goes.
    probe.reset();
}

void ClampProcessor::readControls (int slot, strip::CompSlotControls& controls, float rail) const noexcept
{
    // A slot number out of range reads the nearest slot: -1 reads slot 0, and 5 reads slot 2.
    const auto& rows = slotKeyTable[(size_t) juce::jlimit (0, numSlots - 1, slot)];

    controls.model = params.index (rows.model);
    strip::readCompSlotEngines (params, rows.engine, controls);
    controls.in = params.on (rows.in);
    controls.cal = params.plain (param ("cal"));
    controls.unit = params.index (param ("unit"));
    controls.pair = params.plain (param ("pair"));
    controls.rail = rail;
    // Offline renders always run at full quality.
    controls.quality = params.index (param ("quality")) == 1 || isNonRealtime();
}

float ClampProcessor::fadersGain() const noexcept
{
    // Decibels add where gains multiply: a drive of +6 dB and a makeup of -2 dB, with the rest at
    // 0, give 4 dB, a gain of about 1.58.
    float sumDb = 0.0f;
    for (const auto& rows : slotKeyTable)
        sumDb += params.plain (rows.drive) + params.plain (rows.makeup);

    return (float) decibelsToGain (sumDb);
}

float ClampProcessor::wetShare() const noexcept
{
    return juce::jlimit (0.0f, 1.0f, params.plain (param ("mix")) / 100.0f);
}

//==============================================================================
float ClampProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // The engines are built on the present settings, so each starts settled on its choice.
    for (int k = 0; k < numSlots; ++k)
    {
        strip::CompSlotControls controls;
        readControls (k, controls, 1.0f);
        // The unity gains are placeholders; jumpFaders sets the real ones once the chain is
        // prepared.
        chain.setSlot (k, controls, 1.0f, 1.0f);
    }

    // The latency is known only after this call, and the dry path and order fade below both need
    // it to line up with the chain.
    const int latency = chain.prepare (sampleRate, maximumBlockSize, 2);

    for (int k = 0; k < numSlots; ++k)
    {
        const auto& rows = slotKeyTable[(size_t) k];
        // The faders jump instead of gliding, so playback does not open with a ramp up from unity.
        chain.jumpFaders (k, params.gain (rows.drive), params.gain (rows.makeup));
    }

    alignedDry.prepare (latency, maximumBlockSize, 2);
    orderFade.prepare (sampleRate, params.index (param ("order")), latency);

    alignedMix.prepare (sampleRate, wetShare(), params.on (param ("delta")), fadersGain());

    probeRate.store (sampleRate);
    return (float) latency;
}

void ClampProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // Runs the chain alone, without trims, mix or meters. The slots keep whatever settings they
    // were last given, because configureChain is not called here.
    runChain (slice, numSamples, numChannels);
}

void ClampProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    // This comes before the power check, so a unit that is switched off still takes part in the
    // supply exchange.
    exchangeSupply (timing);

    if (power.bypasses (isPowerOn()))
    {
        meterPoweredOff (slice, n);
        publishToChassis (slice, n);
        return;
    }

    // The copy has to be taken before interference and trim touch the slice: matchLoudness uses it
    // as its reference.
    power.keepDry (slice, n, c);
    injectInterference (slice, n);

    inputTrim.apply (slice, n, c, params.gain (param ("input")));
    meterIn.store (peakDb (slice, n));
    // Pushed after the input trim, so the dry side of the mix and of the delta carries that trim
    // too.
    alignedDry.push (slice.getArrayOfReadPointers(), c, n);

    // The slots hear the rail the previous block left, times the rack's supply.
    const auto rail = (float) chain.rail();
    internalRail.store (rail);
    // Both factors lower the slots' rail: a chain rail of 0.9 and a supply gain of 0.95 give
    // 0.855. The meter shows the 0.9.
    configureChain (rail * supplyGain.load());

    runChain (slice, n, c);
    orderFade.process (slice.getArrayOfWritePointers(), alignedDry.channels(), c, n);

    for (int k = 0; k < numSlots; ++k)
    {
        slotGrDb[(size_t) k].store (chain.slot (k).gainReductionDb());
        slotInputDb[(size_t) k].store (chain.slotInputDb (k));
    }

    // The correction lands on the wet signal before the mix, so the dry share keeps its own level.
    matchLoudness (slice, n, c);
    mixAndDelta (slice, n, c);
    outputTrim.apply (slice, n, c, params.gain (param ("output")));
    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

//==============================================================================
void ClampProcessor::exchangeSupply (const BlockTiming& timing)
{
    // Every slot loads the supply, switched in or not.
    float idle = 0.0f;
    for (const auto& rows : slotKeyTable)
        idle += engineDraw (params.index (rows.model)).idle;

    auto& client = getChassisClient();
    client.selectFrame (params.index (param ("chassis")));
    // A stopped transport passes -1 in place of a position.
    const auto gain = client.update (timing.playing ? timing.position : -1, timing.playing,
                                     (double) (params.plain (param ("draw")) * idle));
    // Relaxed order is enough, as no other data is published through this value.
    supplyGain.store ((float) gain, std::memory_order_relaxed);
}

void ClampProcessor::meterPoweredOff (const juce::AudioBuffer<float>& slice, int numSamples)
{
    // The input meter drops to its floor, while the output meter still shows the signal passing
    // through.
    meterIn.store (meterFloorDb);
    meterOut.store (peakDb (slice, numSamples));
    for (auto& gr : slotGrDb)
        gr.store (0.0f);
    meterAutogain.store (0.0f);
}

void ClampProcessor::configureChain (float railFactor)
{
    for (int k = 0; k < numSlots; ++k)
    {
        const auto& rows = slotKeyTable[(size_t) k];
        strip::CompSlotControls controls;
        readControls (k, controls, railFactor);
        chain.setSlot (k, controls, params.gain (rows.drive), params.gain (rows.makeup));
    }
    chain.setSupply (params.plain (param ("bleed")), params.plain (param ("sag")), params.plain (param ("draw")));
}

void ClampProcessor::runChain (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The returned order can lag behind the parameter, since a change waits for the dip to dry;
    // the chain must run this one, not the parameter's.
    const int order = orderFade.beginBlock (params.index (param ("order")));
    chain.process (slice.getWritePointer (0), numChannels > 1 ? slice.getWritePointer (1) : nullptr, numSamples, order,
                   isInputRepaired());
}

void ClampProcessor::matchLoudness (juce::AudioBuffer<float>& slice, int n, int c)
{
    // "Match Bypass" compares with the untouched input: the trims are part of what it undoes.
    const bool on = params.index (param ("autogain")) == 1;
    // The third argument is the block's length in seconds: 480 samples at 48000 Hz are 0.01 s.
    // With matching off, update is still called with the off reference, so meter and gain follow
    // its answer either way.
    const double correctionDb = on ? autogain.update (AutogainReference::powerMatch, n / getHostRate(),
                                                      meanSquare (power.dry(), n, c), meanSquare (slice, n, c), 0.0)
                                   : autogain.update (AutogainReference::off, 0.0, 0.0, 0.0, 0.0);
    meterAutogain.store ((float) correctionDb);
    autogainGain.apply (slice, n, c, (float) decibelsToGain (correctionDb));
}

// Only what the chain changes stays in the delta, the faders' net level change dialled out.
void ClampProcessor::mixAndDelta (juce::AudioBuffer<float>& slice, int n, int c)
{
    auto* const* out = slice.getArrayOfWritePointers();
    // The mix comes first because the delta works in place on its result. Both take the same fader
    // gain, so the dry signal is compared at the level the faders give the wet one.
    alignedMix.mix (out, alignedDry.channels(), c, n, wetShare());
    alignedMix.delta (out, alignedDry.channels(), c, n, params.on (param ("delta")), fadersGain());
}
} // namespace jx::clamp
