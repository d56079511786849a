/*
 * Runs audio through two EQ engines, one per channel or one each for mid and side. A slice is
 * opened by the frame, trimmed and metered, then copied as the dry signal before the engines
 * overwrite it; the wet result goes through mix, delta, output trim and power fade. Settings are
 * read afresh from the parameters for each slice, and both the mid-side position and cal glide per
 * sample. The dry copy follows the line stage's delay through a reference filter, so mix and delta
 * compare aligned signals. While the power is off no engine runs, and a flag has their states
 * cleared on return.
 */
#include "JxVzAudioProcessor.h"

#include "shell/processor/BlockLevels.h"

namespace jx::vz
{
namespace
{
const UnitDescription& vzDescription()
{
    static const UnitDescription description {
        "JX VZ",
        { "JX VZ", 0.25f, 0.35f, 0.45f, -72.0f },
        vz::parameterTable,
        {},
        0.03,   // power fade
        0.015,  // delta fade
        0.05,   // input and output trims
    };
    return description;
}

constexpr double modeGlideSeconds = 0.03;
constexpr double calGlideSeconds = 0.05;
constexpr double dryHoldSeconds = 0.1;   // longer than the mix's and the delta's own fades

struct FilterKeys
{
    ParamKey on, freq, slope;
};

struct BandKeys
{
    ParamKey on, freq, gain, q, shape, dyn, thresh;
};

struct BankKeys
{
    FilterKeys highPass, lowPass;
    std::array<BandKeys, 4> bands;
};

// Adjacent literals join into one ID: band 2 with suffix "b" gives "b2freqb". The order of the
// entries has to follow the fields of BandKeys, since all have the same type and a swap would
// still compile.
#define JX_VZ_BAND_KEYS(n, s) \
    { param ("b" #n "on" s), param ("b" #n "freq" s), param ("b" #n "gain" s), param ("b" #n "q" s), \
      param ("b" #n "shape" s), param ("b" #n "dyn" s), param ("b" #n "thresh" s) }
#define JX_VZ_BANK_KEYS(s)                                                                        \
    { { param ("hpon" s), param ("hpfreq" s), param ("hpslope" s) },                              \
      { param ("lpon" s), param ("lpfreq" s), param ("lpslope" s) },                              \
      { { JX_VZ_BAND_KEYS (1, s), JX_VZ_BAND_KEYS (2, s), JX_VZ_BAND_KEYS (3, s), JX_VZ_BAND_KEYS (4, s) } } }

// Being constexpr, both banks are looked up while compiling, so the audio thread never searches
// for an ID.
constexpr BankKeys bankA JX_VZ_BANK_KEYS ("");
constexpr BankKeys bankB JX_VZ_BANK_KEYS ("b");

#undef JX_VZ_BANK_KEYS
#undef JX_VZ_BAND_KEYS

constexpr std::array<int, 4> slopes { 6, 12, 18, 24 };
// Follows the order of the shape choice in the parameter table, not the numbers of BandType;
// reordering that choice list means reordering this array too.
constexpr std::array<BandType, 5> shapeTypes { BandType::None, BandType::Bell, BandType::LowShelf, BandType::HighShelf,
                                               BandType::Notch };

// Pass filters have no gain or Q parameter, so both are fixed here. The slope index has to lie in
// 0..3.
VersatileEqBand readFilter (const ParameterValues& p, const FilterKeys& k, BandType type) noexcept
{
    VersatileEqBand f;
    f.on = p.on (k.on);
    f.type = type;
    f.frequency = p.plain (k.freq);
    f.gain = 0.0f;
    f.q = 0.7071f;
    f.slope = slopes[(size_t) p.index (k.slope)];
    return f;
}

// 0 is Linked, 1 Dual Mono and 2 Mid-Side.
int channelModeOf (const ParameterValues& p) noexcept { return p.index (param ("channelmode")); }
} // namespace

JxVzAudioProcessor::JxVzAudioProcessor()
    : UnitProcessor (vzDescription())
{
    engines[1].setSecondUnit (true);
}

JxVzAudioProcessor::~JxVzAudioProcessor() = default;

// Only the pass filters and the four bands depend on the bank; model, drive, unit, listen and the
// rest are common to both.
VersatileEqSettings JxVzAudioProcessor::readSettings (bool isB) const noexcept
{
    const auto& p = values();
    const auto& k = isB ? bankB : bankA;

    VersatileEqSettings s;
    s.eqIn = p.on (param ("eqin"));
    s.model = p.index (param ("model"));
    s.colorOn = p.on (param ("coloron"));
    s.drive = juce::jlimit (0.0f, 1.0f, p.plain (param ("drive")) / 100.0f);
    const float supply = supplyGain.load (std::memory_order_relaxed);
    // The supply factor starts outside this plug-in, so a non-finite one counts as nominal and
    // others are held to 0.5..1.1.
    s.supply = std::isfinite (supply) ? juce::jlimit (0.5f, 1.1f, supply) : 1.0f;
    s.unit = p.index (param ("unit"));
    s.pair = juce::jlimit (0.0f, 1.0f, p.plain (param ("pair")));
    s.listen = p.index (param ("listen"));

    s.highPass = readFilter (p, k.highPass, BandType::HighPass);
    s.lowPass = readFilter (p, k.lowPass, BandType::LowPass);

    for (size_t i = 0; i < 4; ++i)
    {
        const auto& b = k.bands[i];
        auto& band = s.bands[i];
        band.type = shapeTypes[(size_t) p.index (b.shape)];
        band.on = p.on (b.on) && band.type != BandType::None;
        band.frequency = p.plain (b.freq);
        band.gain = p.plain (b.gain);
        band.q = p.plain (b.q);
        band.slope = 12;
        band.dynamic = p.on (b.dyn);
        band.threshold = p.plain (b.thresh);
        band.baseQ = 1.0f;
    }
    return s;
}

//==============================================================================
float JxVzAudioProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    sampleRateShared.store (sampleRate);
    for (auto& e : engines)
        e.prepare (sampleRate, maximumBlockSize, 1);
    // Configured between prepare and reset, so the states are cleared with the current settings
    // already in place.
    configureEngines();
    for (auto& e : engines)
        e.reset();

    dryReference.prepare (sampleRate);
    // At 48 kHz this is 4800 samples.
    dryHoldLength = (int) std::ceil (dryHoldSeconds * sampleRate);
    dryHeld = 0;

    // At least one element, so the scratch vectors are never empty even when the host announces a
    // block size of 0.
    const auto n = (size_t) juce::jmax (1, maximumBlockSize);
    for (auto& channel : engineIn)
        channel.assign (n, 0.0);
    calValues.assign (n, 1.0);
    sideValues.assign (n, 0.0);
    lineShare.assign (n, 0.0);
    dryCopy.setSize (2, (int) n, false, true, false);

    const auto& p = values();
    midSide.reset (sampleRate, modeGlideSeconds);
    // Current and target are set together, so playback starts in the right mode instead of gliding
    // into it.
    midSide.setCurrentAndTargetValue (channelModeOf (p) == 2 ? 1.0f : 0.0f);
    cal.reset (sampleRate, calGlideSeconds);
    cal.setCurrentAndTargetValue (p.plain (param ("cal")));

    // If the power is off now, the engines are cleared again on the first slice after it comes on.
    needsEngineReset = ! isPowerOn();
    bypassed();
    return 0.0f;   // causal filters, and the line stage's own delay is aligned with the dry signal
}

// In Linked mode both engines get bank A; in the two other modes the second engine gets bank B.
void JxVzAudioProcessor::configureEngines() noexcept
{
    const auto a = readSettings (false);
    engines[0].configure (a);
    engines[1].configure (channelModeOf (values()) != 0 ? readSettings (true) : a);
}

void JxVzAudioProcessor::beginSlice (int)
{
    configureEngines();
    midSide.setTargetValue (channelModeOf (values()) == 2 ? 1.0f : 0.0f);
    cal.setTargetValue (juce::jlimit (1.0f, 3.0f, values().plain (param ("cal"))));
}

bool JxVzAudioProcessor::isListening() const noexcept
{
    return values().on (param ("eqin")) && values().index (param ("listen")) != 0;
}

//==============================================================================
void JxVzAudioProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    if (! openSlice (slice, timing))
    {
        needsEngineReset = true;
        return;
    }

    // The new settings go in before the reset below, which would otherwise run against those from
    // before the power went off.
    beginSlice (n);
    if (needsEngineReset)
    {
        // Back from off: no stale filter states; the power fade brings the output in.
        for (auto& e : engines)
            e.reset();
        dryReference.reset();
        needsEngineReset = false;
    }

    inputTrim.apply (slice, n, c, params.gain (param ("input")));
    // Measured after the input trim, so the meter shows what the EQ receives.
    meterIn.store (peakDb (slice, n));

    // Listening to a band plays it alone: all wet, no delta.
    const bool listening = isListening();
    const float wet = listening ? 1.0f : juce::jlimit (0.0f, 1.0f, params.plain (param ("mix")) / 100.0f);
    const bool deltaOn = params.on (param ("delta")) && ! listening;

    // Has to come before processEngines, which overwrites the slice. The delta and the mix then
    // both take the same aligned copy.
    alignDry (slice, n, c, wet < 1.0f || deltaOn);
    delta.capture (dryCopy, n, c);
    // A view of dryCopy's memory cut to this slice's length; no samples are copied.
    juce::AudioBuffer<float> dry (dryCopy.getArrayOfWritePointers(), c, n);
    mix.pushDry (dry);

    processEngines (slice, n, c);

    mix.mixWet (slice, wet);
    delta.apply (slice, n, c, deltaOn);
    outputTrim.apply (slice, n, c, params.gain (param ("output")));
    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    storeMeters (c);
    publishToChassis (slice, n);
}

// The dry copy for the mix and the delta, through the line stage's linear twin while the line
// stage plays, so both line up with the wet signal.
void JxVzAudioProcessor::alignDry (const juce::AudioBuffer<float>& slice, int n, int c, bool heard) noexcept
{
    for (int ch = 0; ch < c; ++ch)
        dryCopy.copyFrom (ch, 0, slice, ch, 0, n);

    // Rearms the hold while the dry signal is audible, so the reference keeps filtering until the
    // fades have ended. At 48 kHz with slices of 512, 4288 samples remain after the last audible
    // slice, enough for nine more.
    if (heard)
        dryHeld = dryHoldLength;

    const bool filtered = engines[0].isLineStageActive();
    if (dryHeld > 0 && filtered)
    {
        for (int k = 0; k < n; ++k)
            lineShare[(size_t) k] = engines[0].lineStageShare (k);
        dryReference.process (dryCopy.getArrayOfWritePointers(), c, n, lineShare.data());
    }
    else
    {
        // The reference still gets the samples, but through read-only pointers, so the dry copy
        // stays unfiltered.
        dryReference.skip (dryCopy.getArrayOfReadPointers(), c, n);
    }
    dryHeld = juce::jmax (0, dryHeld - n);
}

void JxVzAudioProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    // The frame slices host blocks to the prepared size, so the scratch always fits.
    const int n = juce::jmin (numSamples, (int) calValues.size());
    const int c = juce::jmin (numChannels, 2);

    // Stored per sample because the division after the engines needs exactly the multiplier used
    // before them. With cal at 2, a sample of 0.25 enters as 0.5, and an engine that left it alone
    // would give 0.25 back.
    for (int k = 0; k < n; ++k)
        calValues[(size_t) k] = cal.getNextValue();

    // A NaN or infinity would stay in a recursive filter's state for good, so it enters as 0.
    const auto finite = [] (double x) { return std::isfinite (x) ? x : 0.0; };
    auto& a = engineIn[0];
    auto& b = engineIn[1];
    const float* left = slice.getReadPointer (0);

    if (c < 2)
    {
        for (int k = 0; k < n; ++k)
            a[(size_t) k] = finite (calValues[(size_t) k] * (double) left[k]);
        engines[0].process (a.data(), n);
        auto* out = slice.getWritePointer (0);
        for (int k = 0; k < n; ++k)
            out[k] = (float) (a[(size_t) k] / calValues[(size_t) k]);
        return;
    }

    const float* right = slice.getReadPointer (1);
    for (int k = 0; k < n; ++k)
    {
        const double t = midSide.getNextValue();
        sideValues[(size_t) k] = t;
        const double u = calValues[(size_t) k], l = left[k], r = right[k];
        // Blends from left/right at t = 0 to mid/side at t = 1: left 0.8 and right 0.4 become 0.6
        // and 0.2. At t = 0 the inputs bypass the arithmetic and pick up no rounding.
        a[(size_t) k] = finite (u * (t > 0.0 ? l + ((l + r) * 0.5 - l) * t : l));
        b[(size_t) k] = finite (u * (t > 0.0 ? r + ((l - r) * 0.5 - r) * t : r));
    }

    VersatileEqEngine::processTogether (engines[0], &engines[1], a.data(), b.data(), n);

    auto* outLeft = slice.getWritePointer (0);
    auto* outRight = slice.getWritePointer (1);
    for (int k = 0; k < n; ++k)
    {
        const double u = calValues[(size_t) k], t = sideValues[(size_t) k];
        const double yA = a[(size_t) k] / u, yB = b[(size_t) k] / u;
        if (t <= 0.0)
        {
            outLeft[k] = (float) yA;
            outRight[k] = (float) yB;
        }
        else
        {
            // At t = 1 this undoes the encoding: 0.6 + 0.2 = 0.8 and 0.6 - 0.2 = 0.4. During a
            // glide it crossfades between the decoded and the direct outputs.
            outLeft[k] = (float) ((yA + yB) * t + yA * (1.0 - t));
            outRight[k] = (float) ((yA - yB) * t + yB * (1.0 - t));
        }
    }
}

void JxVzAudioProcessor::storeMeters (int c) noexcept
{
    const auto ma = engines[0].meters();
    const auto mb = engines[1].meters();
    const bool stereo = c > 1;
    colourLevel.store (juce::jlimit (0.0f, 1.0f, stereo ? juce::jmax (ma.colour, mb.colour) : ma.colour));
    for (size_t i = 0; i < 4; ++i)
    {
        // Keeps the larger movement with its sign, so -6 wins over 2. In mono the second engine
        // did not run, and its reading is ignored.
        const float d = stereo && std::abs (mb.dynamic[i]) > std::abs (ma.dynamic[i]) ? mb.dynamic[i] : ma.dynamic[i];
        dynamicGains[i].store (d);
    }
}

void JxVzAudioProcessor::bypassed()
{
    colourLevel.store (0.0f);
    for (auto& d : dynamicGains)
        d.store (0.0f);
}
} // namespace jx::vz
