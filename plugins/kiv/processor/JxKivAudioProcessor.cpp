/*
 * Connects the parameter table to the EQ engine. For each slice, beginSlice() reads both banks and
 * the shared controls into one settings struct, and processEngines() runs the audio through the
 * engine in place and publishes the saturation readings. captureDelta() prepares the signal the
 * delta monitor works against, filtered while the monitor is on or fading and plain otherwise.
 * prepareEngines() must come first, since it sizes the copy buffer and sets the hold length that
 * captureDelta() uses.
 */
#include "JxKivAudioProcessor.h"

#include "shell/processor/BlockLevels.h"

namespace jx::kiv
{
namespace
{
// Goes to the frame in the description and also sets the hold length in prepareEngines(), so the
// two stay in step.
constexpr double deltaFadeSeconds = 0.03;

const UnitDescription& kivDescription()
{
    static const UnitDescription description {
        "JXKiv",
        { "JXKiv", 0.25f, 0.25f, 0.40f, -68.0f },
        kiv::parameterTable,
        {},
        0.03,   // power fade
        deltaFadeSeconds,
        0.02,   // input and output trims
        {
            .meterInputBeforeInterference = true,   // the input meter reads what the host sent
            .keepWarmWhileOff = true,               // cores, transformers and low corners remember
            .fadeInSeconds = 0.02,                  // a freshly built unit fades in
        },
    };
    return description;
}


// The sixteen controls of one bank, by table key.
struct BankKeys
{
    ParamKey eqpin, eqplowboost, eqplowatten, eqplowfreq, eqphiboost, eqpbandwidth, eqphifreq, eqphiatten,
        eqphiattenfreq, meqin, meqlowpeak, meqlowfreq, meqdip, meqdipfreq, meqhipeak, meqhifreq;
};

// Filled by position in the order of BankKeys. param() proves that an ID exists, not that it sits
// in the right slot, so two swapped IDs would still compile.
constexpr BankKeys bankA { param ("eqpin"), param ("eqplowboost"), param ("eqplowatten"), param ("eqplowfreq"),
                           param ("eqphiboost"), param ("eqpbandwidth"), param ("eqphifreq"), param ("eqphiatten"),
                           param ("eqphiattenfreq"), param ("meqin"), param ("meqlowpeak"), param ("meqlowfreq"),
                           param ("meqdip"), param ("meqdipfreq"), param ("meqhipeak"), param ("meqhifreq") };

constexpr BankKeys bankB { param ("eqpinb"), param ("eqplowboostb"), param ("eqplowattenb"), param ("eqplowfreqb"),
                           param ("eqphiboostb"), param ("eqpbandwidthb"), param ("eqphifreqb"), param ("eqphiattenb"),
                           param ("eqphiattenfreqb"), param ("meqinb"), param ("meqlowpeakb"), param ("meqlowfreqb"),
                           param ("meqdipb"), param ("meqdipfreqb"), param ("meqhipeakb"), param ("meqhifreqb") };

} // namespace

JxKivAudioProcessor::JxKivAudioProcessor()
    : UnitProcessor (kivDescription())
{
}

JxKivAudioProcessor::~JxKivAudioProcessor() = default;

PassiveEqSettings JxKivAudioProcessor::readSettings (bool bankB) const noexcept
{
    const auto& p = values();
    // The bool parameter hides the constant of the same name, hence the kiv:: prefix.
    const auto& k = bankB ? kiv::bankB : kiv::bankA;
    // 7.5 on a knob becomes 0.75, the same scale KivResponseCurve::solve() uses for its channel.
    const auto pot = [&p] (ParamKey key) { return (double) p.plain (key) / 10.0; };

    PassiveEqSettings s;
    s.programOn = p.on (k.eqpin);
    s.lowBoost = pot (k.eqplowboost);
    s.lowAtten = pot (k.eqplowatten);
    s.lowFreq = p.index (k.eqplowfreq);
    s.highBoost = pot (k.eqphiboost);
    s.bandwidth = pot (k.eqpbandwidth);
    s.highFreq = p.index (k.eqphifreq);
    s.highAtten = pot (k.eqphiatten);
    s.highAttenFreq = p.index (k.eqphiattenfreq);
    s.midOn = p.on (k.meqin);
    s.midLowPeak = pot (k.meqlowpeak);
    s.midLowFreq = p.index (k.meqlowfreq);
    s.midDip = pot (k.meqdip);
    s.midDipFreq = p.index (k.meqdipfreq);
    s.midHighPeak = pot (k.meqhipeak);
    s.midHighFreq = p.index (k.meqhifreq);

    // From here on the controls are shared: both banks read the same parameters, and secondChannel
    // marks the result for bank B.
    s.colorOn = p.on (param ("coloron"));
    s.serviceMod500 = p.on (param ("meq500mod"));
    s.core = p.plain (param ("core"));
    s.unit = p.index (param ("unit"));
    s.termination = p.index (param ("term"));
    s.feedback = p.index (param ("nfb"));
    s.pairDrift = p.plain (param ("pair"));
    s.secondChannel = bankB;
    return s;
}

ProgramEqSettings JxKivAudioProcessor::readEngineSettings() const noexcept
{
    const auto& p = values();
    const float supply = supplyGain.load (std::memory_order_relaxed);

    ProgramEqSettings s;
    s.bankA = readSettings (false);
    s.bankB = readSettings (true);
    // A direct cast, so the order of ProgramEqMode must match the channelmode choices: Linked,
    // Dual Mono, Mid-Side.
    s.mode = (ProgramEqMode) p.index (param ("channelmode"));
    s.drive = p.gain (param ("drive"));
    s.cal = p.plain (param ("cal"));
    // A NaN or infinite supply counts as 1.0, so it cannot reach the engine.
    s.rail = std::isfinite (supply) ? (double) supply : 1.0;
    return s;
}

//==============================================================================
float JxKivAudioProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    engine.configure (readEngineSettings());
    engine.prepare (sampleRate, maximumBlockSize, 2);

    deltaReference.prepare (sampleRate, PassiveEqEngine::fadeSeconds);
    // Twice the delta fade, so the filtered reference outlasts the monitor's fade-out: 2 * 0.03 *
    // 48000 = 2880 samples at 48 kHz.
    deltaHoldLength = (int) std::ceil (2.0 * deltaFadeSeconds * sampleRate);
    deltaHeld = values().on (param ("delta")) ? deltaHoldLength : 0;
    // Allocated here so that captureDelta() can copy without allocating; a slice must therefore
    // not exceed maximumBlockSize samples or two channels.
    deltaCopy.setSize (2, juce::jmax (1, maximumBlockSize), false, true, false);

    filterSaturation.store (0.0f);
    ironSaturation.store (0.0f);

    // Causal filters only: nothing to report to the host.
    return 0.0f;
}

void JxKivAudioProcessor::beginSlice (int)
{
    engine.configure (readEngineSettings());
}

//==============================================================================
// The delta monitor takes out the input filtered as the valves' 2x paths filter it, while it is
// on or fading out; otherwise the plain input, with the reference kept ready.
void JxKivAudioProcessor::captureDelta (juce::AudioBuffer<float>& slice, int n, int c)
{
    const bool colourOn = params.on (param ("coloron"));
    // Refilled on each slice while delta is on, then counted down by n. With 2880 samples and
    // slices of 512, the last slice with delta on leaves 2368, enough for five more filtered
    // slices.
    if (params.on (param ("delta")))
        deltaHeld = deltaHoldLength;

    if (deltaHeld > 0)
    {
        // process() works in place, so it gets a copy and the slice itself stays unfiltered for
        // the engine.
        for (int ch = 0; ch < c; ++ch)
            deltaCopy.copyFrom (ch, 0, slice, ch, 0, n);
        deltaReference.process (deltaCopy, n, c, colourOn);
        delta.capture (deltaCopy, n, c);
        deltaHeld = juce::jmax (0, deltaHeld - n);
    }
    else
    {
        deltaReference.skip (slice, n, c, colourOn);
        delta.capture (slice, n, c);
    }
}

void JxKivAudioProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    engine.process (slice.getArrayOfWritePointers(), numChannels, numSamples);

    const auto meters = engine.meters();
    filterSaturation.store (meters.filterSaturation);
    ironSaturation.store (meters.ironSaturation);
}

void JxKivAudioProcessor::bypassed()
{
    // Clears both readings, so that makeMeters() sends 0 for filt and iron instead of the last
    // processed figures.
    filterSaturation.store (0.0f);
    ironSaturation.store (0.0f);
}
} // namespace jx::kiv
