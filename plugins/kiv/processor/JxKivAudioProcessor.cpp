#include "JxKivAudioProcessor.h"

#include "shell/processor/BlockLevels.h"

namespace jx::kiv
{
namespace
{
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
    };
    return description;
}

constexpr double modeGlideSeconds = 0.03;
constexpr double driveGlideSeconds = 0.05;
constexpr double startupFadeSeconds = 0.02;

// The circuit runs this much above the plug-in's level with drive 0 dB and cal 1 (+18 dB).
constexpr float circuitHeadroom = 8.0f;

// The sixteen controls of one bank, by table key.
struct BankKeys
{
    ParamKey eqpin, eqplowboost, eqplowatten, eqplowfreq, eqphiboost, eqpbandwidth, eqphifreq, eqphiatten,
        eqphiattenfreq, meqin, meqlowpeak, meqlowfreq, meqdip, meqdipfreq, meqhipeak, meqhifreq;
};

constexpr BankKeys bankA { param ("eqpin"), param ("eqplowboost"), param ("eqplowatten"), param ("eqplowfreq"),
                           param ("eqphiboost"), param ("eqpbandwidth"), param ("eqphifreq"), param ("eqphiatten"),
                           param ("eqphiattenfreq"), param ("meqin"), param ("meqlowpeak"), param ("meqlowfreq"),
                           param ("meqdip"), param ("meqdipfreq"), param ("meqhipeak"), param ("meqhifreq") };

constexpr BankKeys bankB { param ("eqpinb"), param ("eqplowboostb"), param ("eqplowattenb"), param ("eqplowfreqb"),
                           param ("eqphiboostb"), param ("eqpbandwidthb"), param ("eqphifreqb"), param ("eqphiattenb"),
                           param ("eqphiattenfreqb"), param ("meqinb"), param ("meqlowpeakb"), param ("meqlowfreqb"),
                           param ("meqdipb"), param ("meqdipfreqb"), param ("meqhipeakb"), param ("meqhifreqb") };

int modeOf (const ParameterValues& p) noexcept { return p.index (param ("channelmode")); }

// A glide's next n values; a settled one is its target throughout.
void fillFrom (juce::LinearSmoothedValue<float>& glide, double* values, int n) noexcept
{
    if (! glide.isSmoothing())
    {
        std::fill (values, values + n, (double) glide.getTargetValue());
        return;
    }
    for (int k = 0; k < n; ++k)
        values[k] = glide.getNextValue();
}
} // namespace

JxKivAudioProcessor::JxKivAudioProcessor()
    : UnitProcessor (kivDescription())
{
    startupFade.setCurrentAndTargetValue (0.0f);
}

JxKivAudioProcessor::~JxKivAudioProcessor() = default;

PassiveEqSettings JxKivAudioProcessor::readSettings (bool bankB) const noexcept
{
    const auto& p = values();
    const auto& k = bankB ? kiv::bankB : kiv::bankA;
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

//==============================================================================
float JxKivAudioProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    linkedEngine.prepare (sampleRate);
    for (auto& engine : monoEngines)
        engine.prepare (sampleRate);

    deltaReference.prepare (sampleRate, PassiveEqEngine::fadeSeconds);
    deltaHoldLength = (int) std::ceil (2.0 * deltaFadeSeconds * sampleRate);
    deltaHeld = values().on (param ("delta")) ? deltaHoldLength : 0;

    const auto n = (size_t) juce::jmax (1, maximumBlockSize);
    for (auto* set : { &circuitIn, &linkedOut, &monoOut })
        for (auto& channel : *set)
            channel.assign (n, 0.0);
    circuitScale.assign (n, 1.0);
    modeShare.assign (n, 0.0);
    sideShare.assign (n, 0.0);
    deltaCopy.setSize (2, (int) n, false, true, false);

    const auto& p = values();
    const int mode = modeOf (p);
    notLinked.reset (sampleRate, modeGlideSeconds);
    notLinked.setCurrentAndTargetValue (mode != 0 ? 1.0f : 0.0f);
    midSide.reset (sampleRate, modeGlideSeconds);
    midSide.setCurrentAndTargetValue (mode == 2 ? 1.0f : 0.0f);
    driveGain.reset (sampleRate, driveGlideSeconds);
    driveGain.setCurrentAndTargetValue (p.gain (param ("drive")));
    calFactor.reset (sampleRate, driveGlideSeconds);
    calFactor.setCurrentAndTargetValue (p.plain (param ("cal")));

    // Only a freshly built unit fades in; a later prepare (new rate or block size) does not.
    if (! startupFadeDone)
    {
        startupFade.reset (sampleRate, startupFadeSeconds);
        startupFade.setCurrentAndTargetValue (0.0f);
        startupFade.setTargetValue (1.0f);
    }

    beginSlice (0);
    filterSaturation.store (0.0f);
    ironSaturation.store (0.0f);

    // Causal filters only: nothing to report to the host.
    return 0.0f;
}

void JxKivAudioProcessor::beginSlice (int)
{
    const auto& p = values();

    const float supply = supplyGain.load (std::memory_order_relaxed);
    const double rail = std::isfinite (supply) ? (double) supply : 1.0;

    auto a = readSettings (false);
    auto b = readSettings (true);
    auto linkedSettings = a;

    linkedEngine.setSupply (rail);
    linkedEngine.setParameters (linkedSettings);
    monoEngines[0].setSupply (rail);
    monoEngines[0].setParameters (a);
    monoEngines[1].setSupply (rail);
    monoEngines[1].setParameters (b);

    const int mode = modeOf (p);
    notLinked.setTargetValue (mode != 0 ? 1.0f : 0.0f);
    midSide.setTargetValue (mode == 2 ? 1.0f : 0.0f);
    driveGain.setTargetValue (p.gain (param ("drive")));
    calFactor.setTargetValue (p.plain (param ("cal")));
}

//==============================================================================
void JxKivAudioProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    exchangeWithChassis (timing);

    if (power.bypasses (isPowerOn()))
    {
        runBypass (slice, n);
        keepEnginesWarm (slice, n, c);
        return;
    }

    // The input meter reads what the host sent, before the rack's interference and the trim.
    meterIn.store (peakDb (slice, n));

    power.keepDry (slice, n, c);
    injectInterference (slice, n);
    beginSlice (n);
    inputTrim.apply (slice, n, c, params.gain (param ("input")));

    // The reference is filtered only while the delta monitor is on or fading out.
    const bool colourOn = params.on (param ("coloron"));
    if (params.on (param ("delta")))
        deltaHeld = deltaHoldLength;
    if (deltaHeld > 0)
    {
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

    processEngines (slice, n, c);

    delta.apply (slice, n, c, params.on (param ("delta")));
    outputTrim.apply (slice, n, c, params.gain (param ("output")));

    if (! startupFadeDone)
    {
        for (int k = 0; k < n; ++k)
        {
            const float g = startupFade.getNextValue();
            for (int ch = 0; ch < c; ++ch)
                slice.getWritePointer (ch)[k] *= g;
        }
        startupFadeDone = ! startupFade.isSmoothing();
    }

    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

// The circuit remembers for far longer than a power fade lasts (cores, transformers, the low
// corners), so engines that stood still would come back with the wrong history. While the unit
// is off they go on running on a copy of the input, and power-on fades in what they play now.
void JxKivAudioProcessor::keepEnginesWarm (const juce::AudioBuffer<float>& slice, int n, int c)
{
    auto warm = warmCopyOf (slice, n, c);
    beginSlice (n);
    inputTrim.apply (warm, n, c, params.gain (param ("input")));
    processEngines (warm, n, c);
    bypassed();
}

void JxKivAudioProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The frame slices host blocks to the prepared size, so the scratch always fits.
    const int n = juce::jmin (numSamples, (int) circuitScale.size());
    const int c = juce::jmin (numChannels, 2);

    stageIn (slice, n, c);
    fillFrom (notLinked, modeShare.data(), n);
    fillFrom (midSide, sideShare.data(), n);

    // The linked engine runs while any of it is heard, the mono pair likewise.
    const bool linkedHeard = modeShare[0] < 1.0 || modeShare[(size_t) n - 1] < 1.0;
    const bool monoHeard = modeShare[0] > 0.0 || modeShare[(size_t) n - 1] > 0.0;

    if (linkedHeard)
        runLinked (n, c);
    if (monoHeard)
        runMono (n, c);

    for (int ch = 0; ch < c; ++ch)
    {
        auto* out = slice.getWritePointer (ch);
        const double* h = linkedOut[(size_t) ch].data();
        const double* m = monoOut[(size_t) ch].data();
        const double* scale = circuitScale.data();

        // Outside a mode change one of them is heard alone: straight loops, the same results.
        if (! monoHeard || ! linkedHeard)
        {
            const double* y = monoHeard ? m : h;
            for (int k = 0; k < n; ++k)
                out[k] = (float) (y[k] / scale[k]);
            continue;
        }
        for (int k = 0; k < n; ++k)
        {
            const double t = modeShare[(size_t) k];
            const double y = t <= 0.0 ? h[k] : t >= 1.0 ? m[k] : (1.0 - t) * h[k] + t * m[k];
            out[k] = (float) (y / scale[k]);
        }
    }

    storeSaturation();
}

// Input trim is the frame's; here drive and calibration lift the level into the circuit.
void JxKivAudioProcessor::stageIn (const juce::AudioBuffer<float>& slice, int n, int c) noexcept
{
    if (driveGain.isSmoothing() || calFactor.isSmoothing())
    {
        for (int k = 0; k < n; ++k)
        {
            const float z = driveGain.getNextValue() * circuitHeadroom * calFactor.getNextValue();
            circuitScale[(size_t) k] = (double) juce::jmax (z, 1.0e-6f);
        }
    }
    else
    {
        const float z = driveGain.getTargetValue() * circuitHeadroom * calFactor.getTargetValue();
        std::fill (circuitScale.begin(), circuitScale.begin() + n, (double) juce::jmax (z, 1.0e-6f));
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto& in = circuitIn[(size_t) ch];
        if (ch < c)
        {
            const auto* x = slice.getReadPointer (ch);
            for (int k = 0; k < n; ++k)
                in[(size_t) k] = circuitScale[(size_t) k] * (double) x[k];
        }
        else
        {
            std::fill (in.begin(), in.begin() + n, 0.0);
        }
    }
}

void JxKivAudioProcessor::runLinked (int n, int c) noexcept
{
    for (int ch = 0; ch < c; ++ch)
        std::copy (circuitIn[(size_t) ch].begin(), circuitIn[(size_t) ch].begin() + n, linkedOut[(size_t) ch].begin());

    linkedEngine.processBlock (linkedOut[0].data(), c > 1 ? linkedOut[1].data() : nullptr, n, c);
}

void JxKivAudioProcessor::runMono (int n, int c) noexcept
{
    auto& a = monoOut[0];
    auto& b = monoOut[1];
    const auto& l = circuitIn[0];
    const auto& r = circuitIn[1];

    if (c < 2)
    {
        // Mono layout: one engine on bank A, no mid/side coding.
        std::copy (l.begin(), l.begin() + n, a.begin());
        monoEngines[0].processBlock (a.data(), nullptr, n, 1);
        return;
    }

    for (int k = 0; k < n; ++k)
    {
        const double m = sideShare[(size_t) k];
        const double x0 = l[(size_t) k], x1 = r[(size_t) k];
        a[(size_t) k] = ((x1 + x0) * 0.5 - x0) * m + x0;
        b[(size_t) k] = ((x0 - x1) * 0.5 - x1) * m + x1;
    }

    PassiveEqEngine::processPair (monoEngines[0], monoEngines[1], a.data(), b.data(), n);

    for (int k = 0; k < n; ++k)
    {
        const double m = sideShare[(size_t) k];
        const double y0 = a[(size_t) k], y1 = b[(size_t) k];
        a[(size_t) k] = (y1 + y0) * m + (1.0 - m) * y0;
        b[(size_t) k] = (y0 - y1) * m + (1.0 - m) * y1;
    }
}

void JxKivAudioProcessor::storeSaturation() noexcept
{
    if (notLinked.getCurrentValue() > 0.0f)
    {
        filterSaturation.store ((float) juce::jmax (monoEngines[0].filterSaturation(), monoEngines[1].filterSaturation()));
        ironSaturation.store ((float) juce::jmax (monoEngines[0].ironSaturation(), monoEngines[1].ironSaturation()));
    }
    else
    {
        filterSaturation.store ((float) linkedEngine.filterSaturation());
        ironSaturation.store ((float) linkedEngine.ironSaturation());
    }
}

void JxKivAudioProcessor::bypassed()
{
    filterSaturation.store (0.0f);
    ironSaturation.store (0.0f);
}
} // namespace jx::kiv
