/*
 * Runs the channel strip's sound, one slice at a time and in place: processSlice is the outer path
 * and processEngines the gate and three slots inside it. Each slice copies the trimmed input into
 * the delayed dry path before any engine writes over it, and the mix, order fade and delta read
 * that copy. Parameters are read afresh for each slice, and ramps set by prepareEngines turn their
 * jumps into short fades. The supply rail is a feedback loop: levels recorded while the slots run
 * set the rail that the next slice's controls carry. prepareEngines must therefore have run before
 * the first slice.
 */
#include "StripProcessor.h"

#include "plugins/strip/dsp/MatchBypass.h"
#include "shell/processor/BlockLevels.h"

namespace jx::strip
{
namespace
{
// Built on the first call and kept until the program ends, so the reference stays valid for every
// instance that shares it.
const UnitDescription& stripDescription()
{
    static const UnitDescription description {
        "JX Strip",
        { "JX Strip", 1.25f, 1.05f, 0.60f, -66.0f },
        strip::parameterTable,
        matchBypassLaw,
        0.03,   // power fade
        0.03,   // delta fade
        0.05,   // input, output and autogain ramps
    };
    return description;
}

// Also the tilt's ramp time. At 48 kHz these three times are 2400, 720 and 240 samples.
constexpr double gainRampSeconds = 0.05;
constexpr double clipFadeSeconds = 0.015;
constexpr double utilitySeconds = 0.005;

// The strip's own idle draw, over which the three slots' idle draws scale the chassis draw.
constexpr float stripIdleDraw = 1.25f;

// With EQ model 0 and compressor model 0 the idle draws add up to 0.70 + 0.25 + 0.30 = 1.25, which
// equals stripIdleDraw, so that pairing leaves the chassis draw unscaled. Changing one of these
// rows without the constant shifts that balance.
constexpr StageDraw preDraw { 0.70f, 0.40f };
constexpr std::array<StageDraw, 2> eqDraws { { { 0.25f, 0.35f }, { 0.25f, 0.25f } } };
constexpr std::array<StageDraw, 4> compDraws { { { 0.30f, 0.30f }, { 0.50f, 0.60f }, { 0.30f, 0.40f }, { 0.40f, 0.50f } } };

float gainOfDb (float db) noexcept { return (float) decibelsToGain ((double) db); }

// One ramp's value per sample on one or two channels; a ramp resting at unity changes nothing.
void applyRamp (LinearRamp& ramp, float target, float* left, float* right, int n) noexcept
{
    // The target must be set before the test below: a ramp resting at unity that gets a new target
    // has to count as moving, or the change would be skipped.
    ramp.setTargetValue (target);
    // A ramp resting at another value still has to multiply: a makeup of 6 dB stays a factor of
    // about 2 on every sample after its fade has ended.
    if (! ramp.isSmoothing() && juce::exactlyEqual (ramp.getCurrentValue(), 1.0f))
        return;

    for (int i = 0; i < n; ++i)
    {
        // Taken once per sample and used for both channels. A second call for the right channel
        // would run the ramp at double speed and give the sides different gains.
        const float g = ramp.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}
} // namespace

StageDraw preStageDraw() noexcept { return preDraw; }
StageDraw eqStageDraw (int eqModel) noexcept { return eqDraws[eqModel == 0 ? 0 : 1]; }
StageDraw compStageDraw (int compModel) noexcept
{
    // The range test guards the array index: -1 or 4 takes row 0 instead of reading outside the
    // table.
    return compModel >= 1 && compModel <= 3 ? compDraws[(size_t) compModel] : compDraws[0];
}

StripProcessor::StripProcessor()
    : UnitProcessor (stripDescription())
{
    setSchemaVersion (1, true);
    // Once the rest stands: its thread starts at once.
    probe = std::make_unique<StripCurveProbe> (*this, parameters, probeControlsReader(), sharedRate);
}

StripProcessor::~StripProcessor()
{
    // Ends the probe while all members and the base still stand, because the reader it was given
    // holds this processor's pointer.
    probe.reset();
}

//==============================================================================
bool StripProcessor::readControls (PreSlot::Controls& pre, EqSlot::Controls& eq, CompSlot::Controls& comp,
                                   float rail) const noexcept
{
    const auto& p = values();

    const float cal = p.plain (param ("cal"));
    const int unit = p.index (param ("unit"));
    const float pair = p.plain (param ("pair"));
    // An offline render takes the quality setting whatever the switch says.
    const bool quality = p.on (param ("quality")) || isNonRealtime();
    // Writes the five fields that the three record types have in common, so every slot works from
    // the same calibration, unit, rail and quality within one call.
    const auto tail = [&] (auto& record)
    {
        record.cal = cal;
        record.unit = unit;
        record.pair = pair;
        record.rail = rail;
        record.quality = quality;
    };

    pre.premodel = p.index (param ("premodel"));
    pre.presource = p.index (param ("presource"));
    pre.prez = p.index (param ("prez"));
    pre.pregain = p.plain (param ("pregain"));
    pre.prepad = p.on (param ("prepad"));
    pre.prephase = p.on (param ("prephase"));
    pre.preiron = p.plain (param ("preiron"));
    pre.prein = p.on (param ("prein"));
    tail (pre);

    eq.eqmodel = p.index (param ("eqmodel"));
    eq.vzmodel = p.index (param ("vzmodel"));
    eq.vzdrive = p.plain (param ("vzdrive"));
    eq.vzhpon = p.on (param ("vzhpon"));
    eq.vzhpfreq = p.plain (param ("vzhpfreq"));
    eq.vzhpslope = p.index (param ("vzhpslope"));
    eq.vzlpon = p.on (param ("vzlpon"));
    eq.vzlpfreq = p.plain (param ("vzlpfreq"));
    eq.vzlpslope = p.index (param ("vzlpslope"));
    // Each band has its own row of cached keys, and familyRow finds the column by the parameter's
    // suffix, so the order of the family table can change without touching this loop.
    for (size_t b = 0; b < eq.bands.size(); ++b)
    {
        const auto k = vzBandKeys[b];
        auto& band = eq.bands[b];
        band.on = p.on (k[familyRow (vzBandParameters, "on")]);
        band.freq = p.plain (k[familyRow (vzBandParameters, "freq")]);
        band.gain = p.plain (k[familyRow (vzBandParameters, "gain")]);
        band.q = p.plain (k[familyRow (vzBandParameters, "q")]);
        band.shape = p.index (k[familyRow (vzBandParameters, "shape")]);
        band.dyn = p.on (k[familyRow (vzBandParameters, "dyn")]);
        band.thresh = p.plain (k[familyRow (vzBandParameters, "thresh")]);
    }
    eq.kivcore = p.plain (param ("kivcore"));
    eq.kivdrive = p.plain (param ("kivdrive"));
    eq.kivmeq500mod = p.on (param ("kivmeq500mod"));
    eq.kivterm = p.index (param ("kivterm"));
    eq.kivnfb = p.index (param ("kivnfb"));
    eq.kiveqpin = p.on (param ("kiveqpin"));
    eq.kiveqplowboost = p.plain (param ("kiveqplowboost"));
    eq.kiveqplowatten = p.plain (param ("kiveqplowatten"));
    eq.kiveqplowfreq = p.index (param ("kiveqplowfreq"));
    eq.kiveqphiboost = p.plain (param ("kiveqphiboost"));
    eq.kiveqpbandwidth = p.plain (param ("kiveqpbandwidth"));
    eq.kiveqphifreq = p.index (param ("kiveqphifreq"));
    eq.kiveqphiatten = p.plain (param ("kiveqphiatten"));
    eq.kiveqphiattenfreq = p.index (param ("kiveqphiattenfreq"));
    eq.kivmeqin = p.on (param ("kivmeqin"));
    eq.kivmeqlowpeak = p.plain (param ("kivmeqlowpeak"));
    eq.kivmeqlowfreq = p.index (param ("kivmeqlowfreq"));
    eq.kivmeqdip = p.plain (param ("kivmeqdip"));
    eq.kivmeqdipfreq = p.index (param ("kivmeqdipfreq"));
    eq.kivmeqhipeak = p.plain (param ("kivmeqhipeak"));
    eq.kivmeqhifreq = p.index (param ("kivmeqhifreq"));
    eq.eqin = p.on (param ("eqin"));
    tail (eq);

    comp.model = p.index (param ("compmodel"));
    readCompSlotEngines (p, compFamilyKeys, comp);
    comp.in = p.on (param ("compin"));
    tail (comp);

    return comp.in;
}

StripCurveProbe::ReadControls StripProcessor::probeControlsReader() const
{
    // The rail is fixed at 1 so that drawn curves do not move with the supply. The preamp record
    // is filled only because readControls fills all three. The lambda captures this and must not
    // outlive the processor.
    return [this] (EqSlot::Controls& eq, CompSlot::Controls& comp)
    {
        PreSlot::Controls unused;
        readControls (unused, eq, comp, 1.0f);
    };
}

//==============================================================================
float StripProcessor::prepareEngines (double sampleRate, int maximumBlockSize)
{
    // Relaxed order is enough, as the rate is a lone number and no other data is handed over
    // through it.
    sharedRate.store (sampleRate, std::memory_order_relaxed);
    const auto& p = values();
    const int n = maximumBlockSize;

    // A bus reporting 0 outputs is prepared as 1 channel, and one reporting 6 as 2.
    channelCount = juce::jlimit (1, 2, getTotalNumOutputChannels());

    // The slots start as the parameters stand (switched in or out, engines chosen), not from
    // their defaults.
    configureSlots ((float) supplySag.rail());

    preSlot.prepare (sampleRate, n, channelCount);
    eqSlot.prepare (sampleRate, n, channelCount);
    compSlot.prepare (sampleRate, n, channelCount);

    supplySag.prepare (sampleRate);
    supplySag.stageCount = 3;

    // The EQ slot adds nothing to this sum. The same figure sets the dry delay, the order fade and
    // the value returned, and these must agree or the dry and wet signals would comb when mixed.
    const int latency = preSlot.latency() + compSlot.latency();
    alignedDry.prepare (latency, n, channelCount);
    stageTraces.prepare (n);

    alignedMix.prepare (sampleRate, p.plain (param ("mix")) / 100.0f, p.on (param ("delta")), gainOfDb (gainStagesDb()));
    // Each ramp starts at its parameter's present value, so playback does not open with a sweep
    // from some default.
    compDriveRamp.resetTo (sampleRate, gainRampSeconds, p.gain (param ("compdrive")));
    compMakeupRamp.resetTo (sampleRate, gainRampSeconds, p.gain (param ("compmakeup")));
    preLevelRamp.resetTo (sampleRate, gainRampSeconds, p.gain (param ("preout")));
    tiltRamp.resetTo (sampleRate, gainRampSeconds, p.plain (param ("tilt")));
    // Taken from the same switch as the ramp's start, so a guard already on at prepare is not
    // mistaken for one just switched on.
    clipWasOn = p.on (param ("clipin"));
    clipRamp.resetTo (sampleRate, clipFadeSeconds, clipWasOn ? 1.0f : 0.0f);
    // Runs between 1 and -1, so a phase flip passes through silence instead of jumping.
    phaseRamp.resetTo (sampleRate, utilitySeconds, p.on (param ("chphase")) ? -1.0f : 1.0f);
    swapRamp.resetTo (sampleRate, utilitySeconds, p.on (param ("swaplr")) ? 1.0f : 0.0f);
    muteLeftRamp.resetTo (sampleRate, utilitySeconds, p.on (param ("muteleft")) ? 0.0f : 1.0f);
    muteRightRamp.resetTo (sampleRate, utilitySeconds, p.on (param ("muteright")) ? 0.0f : 1.0f);
    monoRamp.resetTo (sampleRate, utilitySeconds, p.on (param ("mono")) ? 1.0f : 0.0f);

    clipAvgDb.store (0.0f);
    clipPeakDb.store (0.0f);

    tilt.prepare (sampleRate);
    tilt.setTilt (p.plain (param ("tilt")));
    gate.prepare (sampleRate);
    clipGuard.prepare (sampleRate);

    order.prepare (sampleRate, p.index (param ("eqpos")), latency);
    return (float) latency;
}

// Scales the draw parameter by the chosen models' idle load. EQ model 1 with compressor model 1
// gives 0.70 + 0.25 + 0.50 = 1.45, and 1.45 / 1.25 raises the draw by a factor of 1.16.
double StripProcessor::chassisDraw() const
{
    const auto& p = values();
    const float idle = preDraw.idleDraw + eqStageDraw (p.index (param ("eqmodel"))).idleDraw
                       + compStageDraw (p.index (param ("compmodel"))).idleDraw;
    return (double) (p.plain (param ("draw")) * idle / stripIdleDraw);
}

AutogainReference StripProcessor::autogainReference() const
{
    // Only choice 1 turns matching on; any other index counts as off.
    return values().index (param ("autogain")) == 1 ? AutogainReference::powerMatch : AutogainReference::off;
}

// Adding decibels multiplies the gains: 0, 2 and 6 dB give 8 dB, a factor of about 2.51, which the
// delta monitor receives. The preamp's own gain, the input trim and the autogain are not counted.
float StripProcessor::gainStagesDb() const noexcept
{
    const auto& p = values();
    return p.plain (param ("preout")) + p.plain (param ("compdrive")) + p.plain (param ("compmakeup"));
}

// The clip guard and preamp do not run in bypass, so without this their last readings would stay
// on the meters.
void StripProcessor::bypassed()
{
    clipAvgDb.store (0.0f);
    clipPeakDb.store (0.0f);
    preStress.store (0.0f);
}

//==============================================================================
void StripProcessor::processSlice (juce::AudioBuffer<float>& slice, const BlockTiming& timing)
{
    // Chassis exchange, the power switch's bypass, the untouched input kept, the rack's interference.
    if (! openSlice (slice, timing))
        return;

    const int n = slice.getNumSamples();
    const int c = slice.getNumChannels();
    auto* const* channels = slice.getArrayOfWritePointers();
    float* left = channels[0];
    float* right = c > 1 ? channels[1] : nullptr;

    applyInput (slice, n, c);
    meterIn.store (peakDb (slice, n));
    // Must come after the input trim, so that dry and wet share it, and before the engines, which
    // overwrite these channels.
    alignedDry.push (channels, c, n);
    processEngines (slice, n, c);

    // The reference is the power of the input kept by openSlice, before the trim. Running ahead of
    // the mix means the wet signal alone is matched, whatever the mix setting.
    runAutogain (slice, n, c, meanSquare (power.dry(), n, c));
    const auto& p = values();
    alignedMix.mix (channels, alignedDry.channels(), c, n, p.plain (param ("mix")) / 100.0f);
    // Placed after the mix so that the ceiling also covers the dry share.
    runClipGuard (left, right, n);
    // Follows the clip guard, so what the guard removes is part of the difference heard.
    alignedMix.delta (channels, alignedDry.channels(), c, n, p.on (param ("delta")), gainOfDb (gainStagesDb()));
    applyOutput (slice, n, c);
    runUtilities (left, right, n);

    // The power fade is the last change to the sound, so the output meter below reads what leaves
    // the strip.
    power.apply (slice, n, c);
    meterOut.store (peakDb (slice, n));
    publishToChassis (slice, n);
}

// Gate, the three slots with the tilt, crosstalk and the rail, and the order fade, in place.
void StripProcessor::processEngines (juce::AudioBuffer<float>& slice, int n, int c)
{
    const auto& p = values();
    auto* const* channels = slice.getArrayOfWritePointers();
    float* left = channels[0];
    float* right = c > 1 ? channels[1] : nullptr;

    gate.configure (p.on (param ("gatein")), p.plain (param ("gatethresh")), p.index (param ("gatemode")),
                    p.plain (param ("gaterel")));
    gate.process (left, right, n);

    // The order to run now comes from the fade, not straight from the parameter. The supply loads
    // and the chain both use this value, which keeps each load paired with the slot that causes
    // it.
    const int chainOrder = order.beginBlock (p.index (param ("eqpos")));
    loadSupplyStages (chainOrder);

    // This is the rail as the previous slice's runRail left it; the loads just set take effect
    // when runRail runs after the chain.
    const float rail = (float) supplySag.rail();
    internalRail.store (rail);
    // The slots feel both supplies multiplied: an internal rail of 0.95 and a chassis gain of 0.98
    // give 0.931. The meter above shows the internal part alone.
    configureSlots (rail * supplyGain.load (std::memory_order_relaxed));

    tiltRamp.setTargetValue (p.plain (param ("tilt")));
    // The ramp moves on by the whole slice at once, so the filter is set once per slice rather
    // than per sample.
    tilt.setTilt (tiltRamp.skip (n));

    runChain (left, right, n, chainOrder);
    runRail (n);
    order.process (channels, alignedDry.channels(), c, n);
    storeSlotMeters();
}

// Each slot takes its controls as the parameters stand, on the given rail.
void StripProcessor::configureSlots (float rail)
{
    PreSlot::Controls preControls;
    EqSlot::Controls eqControls;
    CompSlot::Controls compControls;
    readControls (preControls, eqControls, compControls, rail);
    preSlot.setControls (preControls);
    eqSlot.setControls (eqControls);
    compSlot.setControls (compControls);
}

// The three slots load the rail in the order they run: PRE, then the first and second of EQ and COMP.
void StripProcessor::loadSupplyStages (int chainOrder) noexcept
{
    const auto& p = values();
    supplySag.amount = juce::jlimit (0.0, 1.0, (double) p.plain (param ("bleed")));
    supplySag.sagDepth = juce::jlimit (0.0, 8.0, (double) p.plain (param ("sag")));
    supplySag.stageCount = 3;

    const auto eq = eqStageDraw (p.index (param ("eqmodel")));
    const auto comp = compStageDraw (p.index (param ("compmodel")));
    // Entries follow chain position, not slot kind, to match the trace rows. With EQ model 0 and
    // compressor model 2 the idle draws are 0.70, 0.25, 0.30 in order 0, and 0.70, 0.30, 0.25
    // otherwise.
    const std::array<StageDraw, 3> stages { preDraw, chainOrder == 0 ? eq : comp, chainOrder == 0 ? comp : eq };
    const float draw = p.plain (param ("draw"));

    for (size_t k = 0; k < stages.size(); ++k)
        supplySag.stages[k] = { stages[k].idleDraw, stages[k].levelDraw, draw, true };
}

void StripProcessor::runChain (float* left, float* right, int n, int chainOrder) noexcept
{
    const auto& p = values();

    // Crosstalk enters at four boundaries, 0 to 3: before each of the three slots and after the
    // last.
    stageBleed (supplySag, 0, left, right, n);
    tapInput (0, left, right, n);
    preSlot.process (left, right, n);
    // Recorded before the level trim below, so turning `preout` does not change the load of the
    // preamp itself, only what later stages receive.
    stageTraces.record (0, left, right, n);
    applyRamp (preLevelRamp, p.gain (param ("preout")), left, right, n);
    stageBleed (supplySag, 1, left, right, n);

    if (chainOrder == 0)
        runEqStage (left, right, n);
    else
        runCompStage (left, right, n);
    stageTraces.record (1, left, right, n);
    // Makeup belongs directly behind the compressor, after its trace is taken. Of this call and
    // the one further down exactly one runs per slice, so the ramp advances once.
    if (chainOrder != 0)
        applyRamp (compMakeupRamp, p.gain (param ("compmakeup")), left, right, n);
    stageBleed (supplySag, 2, left, right, n);

    if (chainOrder == 0)
        runCompStage (left, right, n);
    else
        runEqStage (left, right, n);
    stageTraces.record (2, left, right, n);
    if (chainOrder == 0)
        applyRamp (compMakeupRamp, p.gain (param ("compmakeup")), left, right, n);
    stageBleed (supplySag, 3, left, right, n);
}

// The tilt follows the EQ slot wherever it runs, also while the slot is switched out.
void StripProcessor::runEqStage (float* left, float* right, int n) noexcept
{
    // Tapped ahead of the slot. The tilt runs before runChain records the trace, so it counts
    // towards the EQ stage's supply load.
    tapInput (1, left, right, n);
    eqSlot.process (left, right, n);
    tilt.process (left, right, n);
}

// The frame hands over slices no longer than the prepared block, which the slot was prepared for.
void StripProcessor::runCompStage (float* left, float* right, int n) noexcept
{
    // Drive comes before the tap, so the tap sees the level the compressor really gets.
    applyRamp (compDriveRamp, values().gain (param ("compdrive")), left, right, n);
    tapInput (2, left, right, n);
    compSlot.process (left, right, n);
}

void StripProcessor::tapInput (int slot, const float* left, const float* right, int n) noexcept
{
    if (inputTap != nullptr)
        inputTap->slotInput (slot, left, right, n);
}

void StripProcessor::runRail (int n) noexcept
{
    // Rows are in running order and line up with the stages set by loadSupplyStages.
    const float* const levels[] = { stageTraces.row (0), stageTraces.row (1), stageTraces.row (2) };
    supplySag.processBlock (levels, 3, n);
}

void StripProcessor::storeSlotMeters() noexcept
{
    meterGr.store (compSlot.gainReductionDb());
    preStress.store (preSlot.takeStressPeak());
    preFlux.store (preSlot.fluxLevel());
}

void StripProcessor::runClipGuard (float* left, float* right, int n) noexcept
{
    const auto& p = values();
    const bool on = p.on (param ("clipin"));
    clipRamp.setTargetValue (on ? 1.0f : 0.0f);
    // Only the step from off to on clears the guard, so old samples from its last use cannot leak
    // into the new fade. Clearing on every slice would break the signal at each slice edge.
    if (on && ! clipWasOn)
        clipGuard.clearHistory();
    clipWasOn = on;

    // After switching off, the guard keeps running until its 15 ms fade has ended; only then is it
    // skipped and its meters zeroed.
    if (! on && ! clipRamp.isSmoothing())
    {
        clipAvgDb.store (0.0f);
        clipPeakDb.store (0.0f);
        return;
    }

    clipGuard.setShape (p.plain (param ("clipshape")));
    clipGuard.configure (p.plain (param ("clipceiling")), p.on (param ("cliptube")));
    clipGuard.process (left, right, n, clipRamp);
    clipAvgDb.store ((float) clipGuard.averageReductionDb());
    clipPeakDb.store ((float) clipGuard.peakReductionDb());
    // Comes after both readings are stored, so the next peak covers the next slice alone.
    clipGuard.restartPeak();
}

// Phase, swap, mutes and mono sum; on a mono bus the right channel is the left one and is never written.
void StripProcessor::runUtilities (float* left, float* right, int n) noexcept
{
    const auto& p = values();
    const bool phase = p.on (param ("chphase")), swap = p.on (param ("swaplr")), muteLeft = p.on (param ("muteleft")),
               muteRight = p.on (param ("muteright")), mono = p.on (param ("mono"));
    phaseRamp.setTargetValue (phase ? -1.0f : 1.0f);
    swapRamp.setTargetValue (swap ? 1.0f : 0.0f);
    muteLeftRamp.setTargetValue (muteLeft ? 0.0f : 1.0f);
    muteRightRamp.setTargetValue (muteRight ? 0.0f : 1.0f);
    monoRamp.setTargetValue (mono ? 1.0f : 0.0f);

    // Tested after the new targets are set, so a switch released in this slice still fades back
    // instead of snapping when the early return is taken.
    const bool moving = phaseRamp.isSmoothing() || swapRamp.isSmoothing() || muteLeftRamp.isSmoothing()
                        || muteRightRamp.isSmoothing() || monoRamp.isSmoothing();
    if (! (phase || swap || muteLeft || muteRight || mono || moving))
        return;

    for (int i = 0; i < n; ++i)
    {
        const float ph = phaseRamp.getNextValue(), s = swapRamp.getNextValue(), ml = muteLeftRamp.getNextValue(),
                    mr = muteRightRamp.getNextValue(), mo = monoRamp.getNextValue();
        // Both inputs are read before either output is written, since the swap needs the old left
        // sample for the right side. On a mono bus b equals a, so the swap changes nothing.
        const float a = ph * left[i];
        const float b = ph * (right != nullptr ? right[i] : left[i]);
        // The swap is a crossfade: at s = 0.25 the left side is a quarter b and three quarters a.
        // Mutes follow it, so they silence an output side, not an input.
        const float l1 = (s * b + (1.0f - s) * a) * ml;
        const float r1 = (s * a + (1.0f - s) * b) * mr;
        // The mono sum is taken after the mutes, so a muted side adds silence: inputs 0.8 and 0.4
        // with the left muted give (0 + 0.4) * 0.5 = 0.2 on both sides.
        const float sum = (l1 + r1) * 0.5f * mo;
        left[i] = (1.0f - mo) * l1 + sum;
        if (right != nullptr)
            right[i] = (1.0f - mo) * r1 + sum;
    }
}
} // namespace jx::strip
