/*
 * Carries host blocks through a unit's frame, the shared stages around engines that a subclass
 * supplies through hooks. processBlock repairs the input and cuts it into slices of the prepared
 * size, and processSlice runs one slice. There openSlice talks to the chassis first, then either
 * finishes a powered-off slice or lets it go on through trim, engines, mix, delta, autogain,
 * output trim and fades. Parameter keys are looked up once at construction, and an absent optional
 * key switches its stage off. prepareToPlay must run before audio is processed.
 */
#include "UnitProcessor.h"

#include "BlockLevels.h"

namespace jx
{
UnitProcessor::FrameKeys UnitProcessor::findFrameKeys (ParameterTable table)
{
    const auto required = [table] (std::string_view id)
    {
        const auto key = findParam (table, id);
        // Every unit table holds the unit parameters (checked by its hasUnitParameters assertion).
        jassert (key.has_value());
        return key.value_or (ParamKey { 0 });
    };

    // The order must match the members of FrameKeys, since the braces fill them by position;
    // swapping two ids would compile and bind the wrong parameter.
    return { required ("power"), required ("unit"), required ("pair"), required ("draw"), required ("chassis"),
             findParam (table, "input"), findParam (table, "output"), findParam (table, "mix"),
             findParam (table, "delta"), findParam (table, "autogain") };
}

// Everything is initialised from the argument rather than from description, because params and
// autogain are declared before that member and so are built while it does not yet exist.
UnitProcessor::UnitProcessor (const UnitDescription& unitDescription)
    : StateProcessor (unitDescription.name, makeParameterLayout (unitDescription.parameters)),
      params (parameters, unitDescription.parameters),
      autogain (unitDescription.autogain),
      description (unitDescription),
      keys (findFrameKeys (unitDescription.parameters))
{
}

UnitProcessor::~UnitProcessor()
{
    chassis.detach();
}

void UnitProcessor::updateTrackProperties (const TrackProperties& properties)
{
    const auto colour = properties.colour.has_value() ? properties.colour->getARGB() : 0u;
    // Kept in a named string so that the pointer passed below stays valid for the whole call; a
    // missing name becomes empty text and a missing colour 0.
    const auto trackName = properties.name.has_value() ? properties.name->toStdString() : std::string();
    chassis.setTrackIdentity (trackName.c_str(), colour);
}

//==============================================================================
void UnitProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const double sr = sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0;
    // At least 1, since processBlock steps through a block by this size and would never advance
    // with 0.
    const int n = juce::jmax (1, maximumBlockSize);

    hostRate = sr;
    preparedBlockSize = n;

    const auto& c = description.chassis;
    chassis.prepare (sr, c.typeName, c.idleDraw, c.levelDraw, c.ripplePickup, c.noiseDb);

    // The engines come first because mix and delta need their latency. The host is told a whole
    // number while those two get the exact one: 32.4 samples are reported as 32 and passed on as
    // 32.4.
    const float latency = prepareEngines (sr, n);
    setLatencySamples (juce::roundToInt (latency));

    mix.prepare (sr, n, latency, keys.mix ? params.plain (*keys.mix) / 100.0f : 1.0f);
    delta.prepare (sr, n, latency, keys.delta && params.on (*keys.delta), description.deltaFadeSeconds);
    const double inputRamp = description.inputRampSeconds > 0.0 ? description.inputRampSeconds : description.trimRampSeconds;
    inputTrim.reset (sr, inputRamp, gainOf (keys.input));
    outputTrim.reset (sr, description.trimRampSeconds, gainOf (keys.output));

    autogain.reset();
    autogainGain.reset (sr, description.trimRampSeconds, 1.0f);
    meterAutogain.store (0.0f);

    power.prepare (sr, n, isPowerOn(), description.powerFadeSeconds);
    warmScratch.setSize (2, n, false, true, false);

    // Only a freshly built unit fades in; a later prepare (new rate or block size) does not.
    fadeInDone = fadeInDone || description.frame.fadeInSeconds <= 0.0;
    if (! fadeInDone)
    {
        fadeIn.reset (sr, description.frame.fadeInSeconds);
        fadeIn.setCurrentAndTargetValue (0.0f);
        fadeIn.setTargetValue (1.0f);
    }
}

void UnitProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();

    for (int ch = getTotalNumInputChannels(); ch < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, total);

    const int c = juce::jmin (2, getTotalNumOutputChannels(), buffer.getNumChannels());

    // preparedBlockSize is 0 until the first prepare; the slice loop below would then never end.
    if (total <= 0 || c <= 0 || preparedBlockSize <= 0)
        return;

    inputRepaired = sanitiseBlock (buffer, total);

    // Blocks longer than announced run in slices of the prepared size, each a full block
    // frame of its own (chassis exchange included), so no buffer is ever overrun.
    const auto timing = readPlayHead();

    // With 512 prepared and 1200 samples delivered, the slices start at 0, 512 and 1024, and the
    // last holds 176.
    for (int start = 0; start < total; start += preparedBlockSize)
    {
        const int n = juce::jmin (preparedBlockSize, total - start);
        juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), c, start, n);

        auto sliceTiming = timing;

        // Unknown must stay -1: adding the offset would turn it into a believable position, such
        // as 511 in the second slice.
        if (sliceTiming.position >= 0)
            sliceTiming.position += start;

        processSlice (slice, sliceTiming);
    }
}

bool UnitProcessor::openSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();

    exchangeWithChassis (timing);

    if (power.bypasses (isPowerOn()))
    {
        // Must precede runBypass, which then clears the gain reduction that the warm engines left
        // in meterGr.
        if (description.frame.keepWarmWhileOff)
            keepEnginesWarm (slice, n, slice.getNumChannels());

        runBypass (slice, n);
        return false;
    }

    if (description.frame.meterInputBeforeInterference)
        meterIn.store (peakDb (slice, n));

    // Taken before interference and trim, so power.dry() is the input as it arrived, which the
    // autogain later measures against.
    power.keepDry (slice, n, slice.getNumChannels());
    injectInterference (slice, n);
    return true;
}

void UnitProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();

    if (! openSlice (slice, timing))
        return;

    beginSlice (n);
    applyInput (slice, n, c);
    inputTrimmed (slice, n);
    if (! description.frame.meterInputBeforeInterference)
        meterIn.store (peakDb (slice, n));
    // Only the frame's own autogain compares with the input's power.
    const bool framesAutogain = keys.autogain && ! description.frame.enginesMatchLevel;
    const double inputPower = framesAutogain ? meanSquare (power.dry(), n, c) : 0.0;

    const bool framesDelta = keys.delta && ! description.frame.enginesDelta;

    if (framesDelta)
        captureDelta (slice, n, c);

    const bool framesMix = keys.mix && ! description.frame.enginesMix;

    if (framesMix)
        mix.pushDry (slice);

    processEngines (slice, n, c);

    if (framesMix)
        mix.mixWet (slice, params.plain (*keys.mix) / 100.0f);

    if (framesDelta)
        delta.apply (slice, n, c, params.on (*keys.delta));

    // Placed before the output trim, so the power match does not work against a level the user
    // sets there.
    if (framesAutogain)
        runAutogain (slice, n, c, inputPower);

    applyOutput (slice, n, c);

    // Samples form the outer loop because getNextValue advances the ramp: one value serves all
    // channels of a frame. Bypassed slices return earlier, so a unit built powered off fades in
    // once openSlice first lets a slice through.
    if (! fadeInDone)
    {
        for (int k = 0; k < n; ++k)
        {
            const float g = fadeIn.getNextValue();
            for (int ch = 0; ch < c; ++ch)
                slice.getWritePointer (ch)[k] *= g;
        }
        fadeInDone = ! fadeIn.isSmoothing();
    }

    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

//==============================================================================
AutogainReference UnitProcessor::autogainReference() const
{
    if (! keys.autogain)
        return AutogainReference::off;

    switch (params.index (*keys.autogain))
    {
        case 1:  return AutogainReference::levelOffset;
        case 2:  return AutogainReference::powerMatch;
        default: return AutogainReference::off;
    }
}

void UnitProcessor::runAutogain (juce::AudioBuffer<float>& slice, int n, int c, double inputPower)
{
    if (! keys.autogain)
        return;

    const auto reference = autogainReference();

    if (reference != AutogainReference::off && ! autogainSuspended())
    {
        const double inputDb = keys.input ? (double) params.plain (*keys.input) : 0.0;
        // With meterGr at -6 and the input trim at 4 dB the offset is -10. The engines set
        // meterGr, so this has to run after processEngines.
        const double offsetDb = (double) meterGr.load() - inputDb;
        // The slice is measured before autogainGain touches it, so the correction does not feed
        // back into its own measurement. The time step is the slice's length in seconds, 0.01 for
        // 480 samples at 48 kHz.
        const double correction = autogain.update (reference, n / hostRate, inputPower, meanSquare (slice, n, c), offsetDb);
        meterAutogain.store ((float) correction);
        autogainGain.apply (slice, n, c, (float) decibelsToGain (correction));
    }
    else
    {
        // Resting goes through apply with a target of 1, unlike the jump in resetAutogain, because
        // this slice is still heard.
        autogain.reset();
        meterAutogain.store (0.0f);
        autogainGain.apply (slice, n, c, 1.0f);
    }
}

void UnitProcessor::captureDelta (juce::AudioBuffer<float>& slice, int n, int c)
{
    delta.capture (slice, n, c);
}

// The circuit remembers for far longer than a power fade lasts (cores, transformers, the low
// corners), so engines that stood still would come back with the wrong history.
void UnitProcessor::applyInput (juce::AudioBuffer<float>& slice, int n, int c)
{
    if (keys.input)
        inputTrim.apply (slice, n, c, params.gain (*keys.input));
}

void UnitProcessor::applyOutput (juce::AudioBuffer<float>& slice, int n, int c)
{
    if (keys.output)
        outputTrim.apply (slice, n, c, params.gain (*keys.output));
}

// Runs trim and engines on a scratch copy and throws the result away; only the state they build up
// matters. The input trim's smoothing moves along too, while mix, delta, autogain and output trim
// are left out.
void UnitProcessor::keepEnginesWarm (const juce::AudioBuffer<float>& slice, int n, int c)
{
    // The engines may compare with the untouched input.
    power.keepDry (slice, n, c);
    auto warm = warmCopyOf (slice, n, c);

    if (description.frame.warmCopyHearsInterference)
        injectInterference (warm, n);

    keepingWarm = true;
    beginSlice (n);
    applyInput (warm, n, c);
    processEngines (warm, n, c);
    keepingWarm = false;
    // When openSlice led here, runBypass calls this hook again in the same slice, so an override
    // must tolerate being called twice.
    bypassed();
}

void UnitProcessor::resetAutogain()
{
    autogain.reset();
    autogainGain.jumpTo (1.0f);
}

juce::AudioBuffer<float> UnitProcessor::warmCopyOf (const juce::AudioBuffer<float>& slice, int n, int c)
{
    // The frame slices host blocks to the prepared size, so the scratch always fits.
    n = juce::jmin (n, warmScratch.getNumSamples());
    c = juce::jmin (c, warmScratch.getNumChannels());
    // A view into warmScratch, not storage of its own: the next call overwrites the copy already
    // handed out.
    juce::AudioBuffer<float> warm (warmScratch.getArrayOfWritePointers(), c, n);

    for (int ch = 0; ch < c; ++ch)
        warm.copyFrom (ch, 0, slice, ch, 0, n);

    return warm;
}

void UnitProcessor::runBypass (juce::AudioBuffer<float>& slice, int n)
{
    resetAutogain();

    const float peak = peakDb (slice, n);
    meterIn.store (peak);
    meterOut.store (peak);
    meterGr.store (0.0f);
    meterAutogain.store (0.0f);
    bypassed();

    publishToChassis (slice, n);
}

//==============================================================================
double UnitProcessor::exchangeWithChassis (const BlockTiming& timing)
{
    chassis.selectFrame (params.index (keys.chassis));

    const auto gain = chassis.update (timing.playing ? timing.position : -1, timing.playing, chassisDraw());
    supplyGain.store ((float) gain, std::memory_order_relaxed);
    return gain;
}

void UnitProcessor::injectInterference (juce::AudioBuffer<float>& buffer, int numSamples)
{
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    chassis.injectInterference (left, right, numSamples);
}

void UnitProcessor::publishToChassis (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer (1) : nullptr;
    chassis.publish (left, right, numSamples);
}

bool sanitiseBlock (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    // +60 dBFS: far above any real signal, low enough that no gain stage overflows a float.
    constexpr float limit = 1000.0f;
    bool repaired = false;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];

            // Written as a negated test because any ordered comparison with NaN is false; a plain
            // > limit would let it through.
            if (! (std::abs (x) <= limit))   // also not a number
            {
                // 2500 becomes 1000 and -2500 becomes -1000, while infinities and NaN become 0.
                samples[i] = std::isfinite (x) ? juce::jlimit (-limit, limit, x) : 0.0f;
                repaired = true;
            }
        }
    }

    return repaired;
}
} // namespace jx
