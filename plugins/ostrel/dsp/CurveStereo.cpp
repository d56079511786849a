// The wide vectors only pass between functions of this file, all inlined into the loops: no
// calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "CurveChannel.h"
#include "CurveLanes.h"
#include "CurveMath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace jx::ostrel
{
namespace
{
/** Whether any lane of a mask is set. */
template <typename Mask>
bool anyLane (Mask m) noexcept
{
    // Comparison masks hold 0 or -1 in each 64-bit lane, so or-ing the lanes is nonzero exactly
    // when one is set. The lane count comes from the mask's size, which lets one template serve
    // pairs and quads.
    std::int64_t lanes = 0;
    for (std::size_t i = 0; i < sizeof (Mask) / sizeof (std::int64_t); ++i)
        lanes |= m[i];
    return lanes != 0;
}

// -1 has all bits set, the same form a vector comparison gives, so these masks combine with & and
// ~ and can steer a ?: select.
PairMask maskOf (bool a, bool b) noexcept { return PairMask { a ? -1 : 0, b ? -1 : 0 }; }

// Tests for neither below nor above zero, so -0.0 counts as zero, and so does a NaN, for which
// both comparisons are false.
PairMask isZeroPair (DoublePair x) noexcept { return ~(x < 0.0) & ~(x > 0.0); }

// One step of a one-pole glide: it covers the fraction coef of the distance still left. From 0
// towards 1 with coef 0.25 the steps give 0.25, then 0.4375.
DoublePair glidePair (DoublePair current, DoublePair target, DoublePair coef) noexcept
{
    return current + (target - current) * coef;
}

// Leaves a lane untouched up to three quarters of the rail, then bends it so that it nears the
// rail without passing it. With a rail of 4 the knee is 3, and an input of 4 gives 3 + 1 / (1 + 1
// / 1) = 3.5; the sign is put back at the end.
DoublePair softClipPair (DoublePair y, DoublePair rail) noexcept
{
    const DoublePair knee = 0.75 * rail;
    const DoublePair a = pairAbs (y);
    const PairMask below = a <= knee;
    if (! anyLane (~below))
        return y;   // the usual case: no divisions

    const DoublePair bent = knee + (a - knee) / (1.0 + (a - knee) / (rail - knee));
    return below ? y : (y < 0.0 ? -bent : bent);
}

/** std::clamp (x, -limit, limit) per lane. */
DoublePair clampPair (DoublePair x, double limit) noexcept
{
    return x < -limit ? splat (-limit) : (limit < x ? splat (limit) : x);
}

template <typename Pick>
DoublePair gather (const CurveState& a, const CurveState& b, Pick pick) noexcept
{
    return pairOf ((double) pick (a), (double) pick (b));
}

// The pick must return a reference here, because the lanes are written through it: lane 0 goes to
// a and lane 1 to b, the order gather() reads them in.
template <typename Pick>
void scatter (CurveState& a, CurveState& b, Pick pick, DoublePair value) noexcept
{
    pick (a) = value[0];
    pick (b) = value[1];
}

/** The soft-knee law on each lane: the reduction g in dB for a detector level and the gain it
    aims for. Quiet lanes (and 1:1) get exactly 0 dB without the logarithm. */
template <typename Lanes, typename Mask>
[[gnu::always_inline]] inline void staticLaw (const Lanes& level, const CurveLanes::Law<Lanes, Mask>& c, Lanes& g, Lanes& target) noexcept
{
    const Lanes zero {};
    g = zero;
    target = zero + 1.0;

    // The law reads half the detector level, both in this test and in the logarithm below. The
    // test is negated, so a NaN level counts as loud and goes through the law rather than passing
    // as silence.
    const Mask loud = c.compressing & ~(0.5 * level < c.quietLevel);
    if (! anyLane (loud))
        return;

    const Lanes l = fastGainToDbLanes (0.5 * level) - c.thresholdDb;
    // From here l is the level in dB above the threshold and k the full knee width, centred on the
    // threshold.
    const Lanes k = c.kneeDb;
    const Mask belowKnee = l <= -0.5 * k;
    const Mask inKnee = (l < 0.5 * k) & ~belowKnee & ~(k <= 0.0);
    Lanes over = l;
    // The parabola meets both straight parts: it is 0 at l = -k/2 and k/2 at l = k/2. With k = 8
    // and l = 0 it gives 4 * 4 / 16 = 1 dB over. A lane without a knee may divide by zero here
    // when the other lane is in its own knee; the selects below replace that result.
    if (anyLane (inKnee))   // the division only while a lane is in the knee
        over = l < 0.5 * k ? (l + 0.5 * k) * (l + 0.5 * k) / (2.0 * k) : l;
    over = belowKnee ? zero : over;
    over = k <= 0.0 ? (l < zero ? zero : l) : over;

    Lanes limited = c.slope * over;
    // A cap of 0 must not limit, hence the first test. With slope 0.935 and a cap of 11, a level
    // 20 dB over would give 18.7 dB and is held at 11.
    limited = (c.capDb > 0.0) & (limited > c.capDb) ? c.capDb : limited;
    g = loud ? limited : zero;
    target = g > 0.0 ? fastDbToGainLanes (-g) : target;
}

// The order left, right, left, right matches two successive pairs in memory, so a quad copied from
// an array of pairs lines up with these constants.
DoubleQuad twice (DoublePair p) noexcept { return DoubleQuad { p[0], p[1], p[0], p[1] }; }
QuadMask twice (PairMask p) noexcept { return QuadMask { p[0], p[1], p[0], p[1] }; }
} // namespace

// Makes a picker that returns a reference to the named member. Its auto& parameter accepts const
// and mutable states alike, so load() and store() can name members in the same way.
#define JX_LANES_MEMBER(name) [] (auto& s) -> auto& { return s.name; }

// Copies two states into lanes, a in lane 0 and b in lane 1. The loops then work on the copies, so
// the states stay behind until store() is called with the same two in the same order.
void CurveLanes::load (const CurveState& a, const CurveState& b) noexcept
{
    const auto both = [&a, &b] (auto pick) { return gather (a, b, pick); };

    const DoublePair slope = both (JX_LANES_MEMBER (slope));
    const DoublePair thresholdDb = both (JX_LANES_MEMBER (thresholdDb));
    const DoublePair kneeDb = both (JX_LANES_MEMBER (kneeDb));
    const DoublePair capDb = both (JX_LANES_MEMBER (capDb));
    const DoublePair quietLevel = both (JX_LANES_MEMBER (quietLevel));
    const PairMask compressing = slope > 0.0;
    // Both structs are filled by position, so these lists must follow the member order of Law. The
    // quad version holds the same constants for two samples at a time.
    law = { quietLevel, thresholdDb, kneeDb, slope, capDb, compressing };
    lawTwice = { twice (quietLevel), twice (thresholdDb), twice (kneeDb), twice (slope), twice (capDb), twice (compressing) };

    attackCoef = both (JX_LANES_MEMBER (attackCoef));
    releaseCoef = both (JX_LANES_MEMBER (releaseCoef));
    fastReleaseCoef = both (JX_LANES_MEMBER (fastReleaseCoef));
    memoryRiseCoef = both (JX_LANES_MEMBER (memoryRiseCoef));
    memoryFallCoef = both (JX_LANES_MEMBER (memoryFallCoef));
    coef80Hz = both (JX_LANES_MEMBER (coef80Hz));
    bandLowCoef = both (JX_LANES_MEMBER (bandLowCoef));
    bandHighCoef = both (JX_LANES_MEMBER (bandHighCoef));
    coef35Hz = both (JX_LANES_MEMBER (coef35Hz));
    coef10ms = both (JX_LANES_MEMBER (coef10ms));
    coef50ms = both (JX_LANES_MEMBER (coef50ms));
    inverseSupply = both (JX_LANES_MEMBER (inverseSupply));
    supplyFactor = both (JX_LANES_MEMBER (supplyFactor));
    driveScale = both (JX_LANES_MEMBER (driveScale));
    colourScale = both ([] (const CurveState& s) { return curveTable[(std::size_t) s.curveIndex].colourScale; });
    trimTarget = both (JX_LANES_MEMBER (trim.target));
    audioHighPassTarget = both (JX_LANES_MEMBER (audioHighPass.target));
    colourTarget = both (JX_LANES_MEMBER (colour.target));

    british = maskOf (a.british, b.british);
    twoStage = maskOf (a.twoStageMode != 0, b.twoStageMode != 0);
    detectorHighPass = maskOf (a.detectorHighPass, b.detectorHighPass);
    detectorBand = maskOf (a.detectorBand, b.detectorBand);
    // These flags let the sample loops skip a whole block when neither side uses it; the masks
    // then choose per lane inside the block. They are taken once per load, so a setting changed
    // later needs a new load.
    anyTwoStage = anyLane (twoStage);
    anyHighPass = anyLane (detectorHighPass);
    anyBand = anyLane (detectorBand);

    gain = both (JX_LANES_MEMBER (gain));
    memory = both (JX_LANES_MEMBER (memory));
    staticReductionDb = both (JX_LANES_MEMBER (staticReductionDb));
    // The cached reduction belongs to the cached gain. apply() compares that gain with the current
    // one to learn whether the reduction can be reused, so the two must be loaded and stored
    // together.
    reduction = both (JX_LANES_MEMBER (cachedReductionDb));
    reducedGain = both (JX_LANES_MEMBER (cachedGain));
    detectorHighPassState = both (JX_LANES_MEMBER (detectorHighPassState));
    band1 = both (JX_LANES_MEMBER (bandStates[0]));
    band2 = both (JX_LANES_MEMBER (bandStates[1]));
    band3 = both (JX_LANES_MEMBER (bandStates[2]));
    audioHighPass1 = both (JX_LANES_MEMBER (audioHighPassStates[0]));
    audioHighPass2 = both (JX_LANES_MEMBER (audioHighPassStates[1]));
    audioHighPass3 = both (JX_LANES_MEMBER (audioHighPassStates[2]));
    detectorSignal = both (JX_LANES_MEMBER (detectorSignal));
    detectorMeter = both (JX_LANES_MEMBER (detectorMeter));
    cleanEnvelope = both (JX_LANES_MEMBER (cleanEnvelope));
    distortionEnvelope = both (JX_LANES_MEMBER (distortionEnvelope));
    trim = both (JX_LANES_MEMBER (trim.current));
    audioHighPass = both (JX_LANES_MEMBER (audioHighPass.current));
    colour = both (JX_LANES_MEMBER (colour.current));

    for (std::size_t k = 0; k < 3; ++k)
    {
        auto& stage = stages[k];
        stage.evenPerRail = both ([k] (const CurveState& s) { return s.stages[k].evenPerRail; });
        stage.oddPerRailSquared = both ([k] (const CurveState& s) { return s.stages[k].oddPerRailSquared; });
        stage.grWeightPer15dB = both ([k] (const CurveState& s) { return s.stages[k].grWeightPer15dB; });
        stage.rail = both ([k] (const CurveState& s) { return s.stages[k].rail; });
        stage.envelopeCoef = both ([k] (const CurveState& s) { return s.stages[k].envelopeCoef; });
        stage.envelope = both ([k] (const CurveState& s) { return s.stages[k].envelope; });
        stage.weight = both ([k] (const CurveState& s) { return s.stageWeights[k].current; });
        stage.weightTarget = both ([k] (const CurveState& s) { return s.stageWeights[k].target; });

        // With weight and target both zero on both sides, the glide cannot leave zero. The targets
        // do not move during a run, so the stage can be skipped throughout.
        const PairMask atRest = isZeroPair (stage.weight) & isZeroPair (stage.weightTarget);
        stage.idle = (atRest[0] & atRest[1]) != 0;
    }
}

// Writes back what the loops change: gains, filter states, envelopes and glide positions.
// Coefficients and targets are not written, as the lanes only read them.
void CurveLanes::store (CurveState& a, CurveState& b) const noexcept
{
    const auto put = [&a, &b] (auto pick, DoublePair value) { scatter (a, b, pick, value); };

    put (JX_LANES_MEMBER (gain), gain);
    put (JX_LANES_MEMBER (memory), memory);
    put (JX_LANES_MEMBER (staticReductionDb), staticReductionDb);
    put (JX_LANES_MEMBER (cachedReductionDb), reduction);
    put (JX_LANES_MEMBER (cachedGain), reducedGain);
    put (JX_LANES_MEMBER (detectorHighPassState), detectorHighPassState);
    put (JX_LANES_MEMBER (bandStates[0]), band1);
    put (JX_LANES_MEMBER (bandStates[1]), band2);
    put (JX_LANES_MEMBER (bandStates[2]), band3);
    put (JX_LANES_MEMBER (audioHighPassStates[0]), audioHighPass1);
    put (JX_LANES_MEMBER (audioHighPassStates[1]), audioHighPass2);
    put (JX_LANES_MEMBER (audioHighPassStates[2]), audioHighPass3);
    put (JX_LANES_MEMBER (detectorSignal), detectorSignal);
    // The listen signal gets the filtered detector signal as well; load() does not read it back.
    put (JX_LANES_MEMBER (listenSignal), detectorSignal);
    put (JX_LANES_MEMBER (detectorMeter), detectorMeter);
    put (JX_LANES_MEMBER (cleanEnvelope), cleanEnvelope);
    put (JX_LANES_MEMBER (distortionEnvelope), distortionEnvelope);
    put (JX_LANES_MEMBER (trim.current), trim);
    put (JX_LANES_MEMBER (audioHighPass.current), audioHighPass);
    put (JX_LANES_MEMBER (colour.current), colour);

    for (std::size_t k = 0; k < 3; ++k)
    {
        put ([k] (CurveState& s) -> double& { return s.stages[k].envelope; }, stages[k].envelope);
        put ([k] (CurveState& s) -> double& { return s.stageWeights[k].current; }, stages[k].weight);
    }
}

#undef JX_LANES_MEMBER

// Runs one sample through the side-chain filters and returns the level the law works on. It
// advances filter states and the meter, so it must be called once per sample and in order. The
// caller passes in cross, the share of the other side's detector, and reads detectorSignal
// afterwards to build the next one.
[[gnu::always_inline]] inline DoublePair CurveLanes::detectLevel (DoublePair x, DoublePair link, DoublePair cross) noexcept
{
    // Side chain.
    DoublePair e = x;
    if (anyHighPass)
    {
        // The state is a low-pass; taking it from the input leaves the high-passed signal. The
        // selects below keep the state and signal of a lane that has this filter off.
        const DoublePair next = pairFlushDenormal (detectorHighPassState + (x - detectorHighPassState) * coef80Hz);
        detectorHighPassState = detectorHighPass ? next : detectorHighPassState;
        e = detectorHighPass ? x - next : e;
    }
    if (anyBand)
    {
        // A presence band: two high-pass poles at 3.2 kHz, one low-pass at 9.5 kHz, added in.
        const DoublePair n1 = pairFlushDenormal (band1 + (e - band1) * bandLowCoef);
        const DoublePair t = e - n1;
        const DoublePair n2 = pairFlushDenormal (band2 + (t - band2) * bandLowCoef);
        const DoublePair t2 = t - n2;
        const DoublePair n3 = pairFlushDenormal (band3 + (t2 - band3) * bandHighCoef);
        band1 = detectorBand ? n1 : band1;
        band2 = detectorBand ? n2 : band2;
        band3 = detectorBand ? n3 : band3;
        e = detectorBand ? e + 3.4 * n3 : e;
    }
    detectorSignal = e;

    // At full link, half of each side counts: with 0.8 here and 0.4 on the other side the level is
    // 0.4 + 0.2 = 0.6. The sum is signed and made absolute afterwards, so opposite polarities
    // cancel. At zero link the side hears itself alone.
    const DoublePair level = pairAbs ((1.0 - 0.5 * link) * e + cross);
    detectorMeter += (pairMin (0.5 * level, splat (1.0)) - detectorMeter) * coef50ms;
    return level;
}

// Fills targets and laws from a run of levels and keeps the last law as staticReductionDb; an
// empty run leaves that value alone. Copying with memcpy makes no demand on the alignment of the
// arrays, and an odd last sample goes through the law as a single pair.
[[gnu::always_inline]] inline void CurveLanes::lawForRun (const DoublePair* levels, DoublePair* targets, DoublePair* laws, int numSamples) noexcept
{
    // Two samples of both sides at once: the law needs nothing from one sample to the next.
    int i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        DoubleQuad level, g, target;
        __builtin_memcpy (&level, levels + i, sizeof (level));
        staticLaw (level, lawTwice, g, target);
        __builtin_memcpy (laws + i, &g, sizeof (g));
        __builtin_memcpy (targets + i, &target, sizeof (target));
    }
    if (i < numSamples)
        staticLaw (levels[i], law, laws[i], targets[i]);

    if (numSamples > 0)
        staticReductionDb = laws[numSamples - 1];
}

// Moves the gain by one sample and passes the audio through it. The order matters: the release is
// chosen from the reduction before the step, while the memory and the audio path take the
// reduction after it.
[[gnu::always_inline]] inline DoublePair CurveLanes::apply (DoublePair x, DoublePair target, DoublePair staticReduction) noexcept
{
    const DoublePair zero = splat (0.0);

    DoublePair release = releaseCoef;
    if (anyTwoStage)
    {
        // The last reduction is still good unless something (the image link) moved the gain.
        const PairMask moved = ~(gain == reducedGain);
        const DoublePair before = anyLane (moved) ? -fastGainToDbPair (gain) : reduction;
        // A two-stage lane releases fast while its reduction stands more than 0.5 dB above the
        // memory, then at the normal rate. With the memory at 4 dB, a reduction of 10 dB falls
        // fast down to about 4.5 dB.
        release = twoStage & (before > memory + 0.5) ? fastReleaseCoef : release;
    }
    // A gain above its target has to come down, which is the attack; otherwise the release
    // applies. At equality the step is zero, so the choice makes no difference.
    gain += (target - gain) * (gain > target ? attackCoef : release);
    reduction = -fastGainToDbPair (gain);
    reducedGain = gain;

    if (anyTwoStage)
    {
        // The memory follows the reduction with its own rise and fall rates, and the next sample's
        // release is judged against it. Lanes without two stages are held at zero.
        const DoublePair moved = memory + (reduction - memory) * (reduction > memory ? memoryRiseCoef : memoryFallCoef);
        memory = twoStage ? moved : zero;
    }
    else
    {
        memory = zero;
    }

    return audioPath (x, gain, reduction, staticReduction);
}

// The gain step of apply() without the two-stage release, so it may be used only when neither side
// has one. It leaves reduction and reducedGain out of date until reductionsForRun() has run over
// the same gains.
[[gnu::always_inline]] inline DoublePair CurveLanes::moveGain (DoublePair target) noexcept
{
    gain += (target - gain) * (gain > target ? attackCoef : releaseCoef);
    return gain;
}

// Finishes what moveGain() leaves open: it turns the run's gains into reductions and caches the
// last pair, so that a later apply() finds a reduction matching its gain. The memory is cleared,
// as apply() does without two stages.
[[gnu::always_inline]] inline void CurveLanes::reductionsForRun (const DoublePair* gains, DoublePair* reductions, int numSamples) noexcept
{
    int i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        DoubleQuad g;
        __builtin_memcpy (&g, gains + i, sizeof (g));
        const DoubleQuad r = -fastGainToDbLanes (g);
        __builtin_memcpy (reductions + i, &r, sizeof (r));
    }
    if (i < numSamples)
        reductions[i] = -fastGainToDbPair (gains[i]);

    if (numSamples > 0)
    {
        reduction = reductions[numSamples - 1];
        reducedGain = gains[numSamples - 1];
    }
    memory = DoublePair {};
}

// High-passes the sample, applies the gain and adds the colour. Gain and reduction come as
// arguments rather than from the members, because in the split loops the member gain already
// stands at the end of the piece.
[[gnu::always_inline]] inline DoublePair CurveLanes::audioPath (DoublePair x, DoublePair gainNow, DoublePair reductionNow, DoublePair staticReduction) noexcept
{
    const DoublePair zero = splat (0.0);

    // Audio high-pass: three poles at 35 Hz, faded in and out.
    audioHighPass = glidePair (audioHighPass, audioHighPassTarget, coef10ms);
    // Once the fade has dropped to 1e-4 the filter is skipped and its states stay frozen, to be
    // picked up again when the fade rises.
    const PairMask filtering = ~(audioHighPass <= 1.0e-4);
    if (anyLane (filtering))
    {
        const DoublePair n1 = pairFlushDenormal (audioHighPass1 + (x - audioHighPass1) * coef35Hz);
        const DoublePair h1 = x - n1;
        const DoublePair n2 = pairFlushDenormal (audioHighPass2 + (h1 - audioHighPass2) * coef35Hz);
        const DoublePair h2 = h1 - n2;
        const DoublePair n3 = pairFlushDenormal (audioHighPass3 + (h2 - audioHighPass3) * coef35Hz);
        const DoublePair h3 = h2 - n3;
        audioHighPass1 = filtering ? n1 : audioHighPass1;
        audioHighPass2 = filtering ? n2 : audioHighPass2;
        audioHighPass3 = filtering ? n3 : audioHighPass3;
        // Blends from the dry to the filtered sample by the fade position, so switching the filter
        // makes no step.
        x = filtering ? x + (h3 - x) * audioHighPass : x;
    }

    trim = glidePair (trim, trimTarget, coef10ms);
    const DoublePair y = x * gainNow;

    // Colour: the three harmonic stages blended by their weights.
    const DoublePair u = x * gainNow * inverseSupply;
    const DoublePair u2 = u * u;
    colour = glidePair (colour, colourTarget, coef10ms);
    const PairMask colouring = ~(colour <= 1.0e-6);
    const bool anyColouring = anyLane (colouring);

    DoublePair drive = zero;
    if (anyColouring)
    {
        // A British lane is driven by the larger of the reduction reached and the part the gain
        // still lags behind the law. With 8 dB asked and 3 reached, the lag of 5 gives 0.5 * 2.2 +
        // 0.75 = 1.85. The drive runs from 0.75 at no reduction to 2.95 from 10 dB on.
        DoublePair britishDrive = splat (1.0);
        if (anyLane (british))
            britishDrive = british ? pairMin (pairMax (staticReduction - reductionNow, reductionNow) / 10.0, splat (1.0)) * 2.2 + 0.75
                                   : britishDrive;
        drive = trim * driveScale * britishDrive * colourScale;
    }

    DoublePair blend = zero, weightSum = zero;
    for (auto& stage : stages)
    {
        // The envelope is a running mean of the squared signal. It is updated even with the colour
        // off or the stage idle, so it is already settled when the stage comes in.
        const DoublePair previous = stage.envelope;
        stage.envelope += (u2 - stage.envelope) * stage.envelopeCoef;

        if (! anyColouring)
            continue;

        stage.weight = colouring ? glidePair (stage.weight, stage.weightTarget, coef10ms) : stage.weight;
        if (stage.idle)
            continue;

        const PairMask adding = colouring & ~(isZeroPair (stage.weight) & isZeroPair (stage.weightTarget));
        if (! anyLane (adding))
            continue;

        // The even term takes the square less its running mean, which keeps a steady signal from
        // building a constant offset. The odd term subtracts the cube, and both grow with the gain
        // reduction and the drive.
        DoublePair yk = u + ((u2 - previous) * stage.evenPerRail - stage.oddPerRailSquared * u2 * u)
                            * (1.0 + stage.grWeightPer15dB * reductionNow) * drive;
        yk = softClipPair (yk, stage.rail);

        // Adds just what the stage changed, so a stage that leaves the signal as it is contributes
        // nothing.
        blend = adding ? blend + stage.weight * (yk - u) : blend;
        weightSum = adding ? weightSum + stage.weight : weightSum;
    }

    DoublePair out = y;
    if (anyColouring)
    {
        // One stage at full weight is the usual case; dividing by exactly 1 changes nothing.
        DoublePair blended = colour * supplyFactor * blend;
        // Dividing by the sum makes the blend a weighted mean, so the colour keeps its strength
        // while the weights cross over. The floor covers a lane where no stage was added: its
        // blend is 0, and 0 / 1e-9 stays 0.
        if (! (weightSum[0] == 1.0 && weightSum[1] == 1.0))
            blended /= pairMax (weightSum, splat (1.0e-9));
        out = colouring ? y + blended : y;
    }

    // Two 50 ms averages, one of the level before colour and one of what the colour added. With
    // the colour off the second falls towards zero.
    cleanEnvelope += (pairAbs (y) - cleanEnvelope) * coef50ms;
    distortionEnvelope += (pairAbs (out - y) - distortionEnvelope) * coef50ms;
    return out;
}

//==============================================================================
struct CurveStereoRunner
{
    // Has to be inlined into both wrappers below, so that the one loop is compiled for the
    // instruction set of each.
    [[gnu::always_inline]] static inline void run (CurveChannel& left, CurveChannel& right, const CurveChannel::StereoRun& run) noexcept;

    static void baseline (CurveChannel& left, CurveChannel& right, const CurveChannel::StereoRun& r) noexcept
    {
        run (left, right, r);
    }

#if JX_SIMD_AVX2
    // The same loop with the wider instruction set's three-operand forms and blends; no fused
    // multiply-add, so it rounds exactly as the baseline does.
    [[gnu::target ("avx2")]] static void avx2 (CurveChannel& left, CurveChannel& right, const CurveChannel::StereoRun& r) noexcept
    {
        run (left, right, r);
    }
#endif
};

void CurveChannel::processStereo (CurveChannel& left, CurveChannel& right, const StereoRun& run) noexcept
{
#if JX_SIMD_AVX2
    // Both the request and runsSimdPath() must agree, since AVX2 instructions fault on a processor
    // without them. Otherwise the baseline does the same work.
    if (run.simdPath == SimdPath::avx2 && runsSimdPath (SimdPath::avx2))
        return CurveStereoRunner::avx2 (left, right, run);
#endif
    CurveStereoRunner::baseline (left, right, run);
}

// Processes a block in place. The active states are loaded into lanes, each piece goes through
// detection, the law, then gain and audio, and the lanes are stored back at the end. Link and
// cross-detector values are kept beside the lanes, as they belong to the channels and not to a
// curve state.
inline void CurveStereoRunner::run (CurveChannel& left, CurveChannel& right, const CurveChannel::StereoRun& run) noexcept
{
    CurveLanes active;
    active.load (left.mutableActive(), right.mutableActive());

    // A change of curve fades both sides alike: their fading states then run side by side too.
    // A side fading alone (a unit change) runs its fading state by itself.
    CurveLanes fading;
    // Equal counters are what allow one joint fade: both sides then end on the same sample, and
    // testing the left counter is enough.
    bool fadingTogether = left.remaining > 0 && left.remaining == right.remaining;
    if (fadingTogether)
        fading.load (left.fadingState(), right.fadingState());

    DoublePair link = pairOf (left.linkCurrent, right.linkCurrent);
    const DoublePair linkTarget = pairOf (left.linkTarget, right.linkTarget);
    DoublePair crossDetector = pairOf (left.crossDetector, right.crossDetector);
    const DoublePair fadeLength = pairOf ((double) left.length, (double) right.length);

    // A piece at a time, detection runs ahead of the gain and audio path: it needs nothing of
    // the gain, and two short loops overlap their samples far better than one long one.
    constexpr int pieceLength = 64;
    // The inputs are copied because the outputs overwrite the same buffers, and the fading state
    // still needs the dry samples after detection.
    DoublePair inputs[pieceLength], links[pieceLength], crosses[pieceLength];
    DoublePair levels[pieceLength], targets[pieceLength], laws[pieceLength], fadeTargets[pieceLength], fadeLaws[pieceLength];
    DoublePair gains[pieceLength], reductions[pieceLength];

    for (int start = 0; start < run.numSamples; start += pieceLength)
    {
        const int n = std::min (pieceLength, run.numSamples - start);

        for (int i = 0; i < n; ++i)
        {
            // The link moves by at most 0.001 per sample, so going from 0 to 1 takes about 1000
            // samples.
            link += clampPair (linkTarget - link, 0.001);
            const DoublePair cross = 0.5 * link * crossDetector;
            const DoublePair x = pairOf (run.left[start + i], run.right[start + i]);
            inputs[i] = x;
            links[i] = link;
            crosses[i] = cross;
            levels[i] = active.detectLevel (x, link, cross);

            // Each side hears the other's detector from the next sample on.
            crossDetector = DoublePair { active.detectorSignal[1], active.detectorSignal[0] };
            run.listenLeft[start + i] = active.detectorSignal[0];
            run.listenRight[start + i] = active.detectorSignal[1];
        }

        active.lawForRun (levels, targets, laws, n);

        if (fadingTogether)
        {
            // The fading state runs no further than its fade lasts, so fadeTargets and fadeLaws
            // are filled just that far. Its levels may overwrite the active ones, which the law
            // has already consumed. It hears the same links and crosses as the active state.
            const int fadeCount = std::min (n, left.remaining);
            for (int i = 0; i < fadeCount; ++i)
                levels[i] = fading.detectLevel (inputs[i], links[i], crosses[i]);
            fading.lawForRun (levels, fadeTargets, fadeLaws, fadeCount);
        }

        // The plain release without the image link: the gain needs nothing of its reduction,
        // so the gain, the reductions and the audio path each run through the piece in turn.
        if (! active.anyTwoStage && ! run.imageLink && ! fadingTogether)
        {
            for (int i = 0; i < n; ++i)
                gains[i] = active.moveGain (targets[i]);
            active.reductionsForRun (gains, reductions, n);

            for (int i = 0; i < n; ++i)
            {
                const DoublePair x = inputs[i];
                DoublePair out = active.audioPath (x, gains[i], reductions[i], laws[i]);

                // A side fading alone runs its fading state by itself.
                if (left.remaining > 0)
                    out[0] = left.blendFading (out[0], x[0], links[i][0], crosses[i][0]);
                if (right.remaining > 0)
                    out[1] = right.blendFading (out[1], x[1], links[i][1], crosses[i][1]);

                run.left[start + i] = out[0];
                run.right[start + i] = out[1];
                run.gainLeft[start + i] = gains[i][0];
            }
            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            const DoublePair x = inputs[i];
            DoublePair out = active.apply (x, targets[i], laws[i]);

            if (fadingTogether)
            {
                const DoublePair faded = fading.apply (x, fadeTargets[i], fadeLaws[i]);
                // The counters drop after use: a fresh fade of 100 samples starts with the old
                // curve at weight 1 and ends at 0.01.
                const DoublePair w = pairOf ((double) left.remaining, (double) right.remaining) / fadeLength;
                out = out * (1.0 - w) + faded * w;
                --left.remaining;
                --right.remaining;

                if (left.remaining == 0)
                {
                    // Stored at once, because the flag cleared next also skips the store after the
                    // loop.
                    fading.store (left.fadingState(), right.fadingState());
                    fadingTogether = false;
                }
            }
            else
            {
                if (left.remaining > 0)
                    out[0] = left.blendFading (out[0], x[0], links[i][0], crosses[i][0]);
                if (right.remaining > 0)
                    out[1] = right.blendFading (out[1], x[1], links[i][1], crosses[i][1]);
            }

            if (run.imageLink)
            {
                // apply() has just taken the reduction of the gain it left.
                const DoublePair sides = active.reduction;
                // The deeper reduction sets both sides: 3 and 6 dB become 6 dB on each, which
                // keeps the stereo image still. The new gain acts from the next sample, as this
                // one is already computed, and the 0.0 holds it at or below unity.
                const double gain = fastDbToGain (-std::max ({ 0.0, sides[0], sides[1] }));
                active.gain = splat (gain);

                if (fadingTogether)
                {
                    fading.gain = splat (gain);
                }
                else
                {
                    // A side still fading gets the same gain in its old curve too, so both curves
                    // go on from a common point.
                    for (auto* channel : { &left, &right })
                        if (channel->remaining > 0)
                            channel->fadingState().gain = gain;
                }
            }

            run.left[start + i] = out[0];
            run.right[start + i] = out[1];
            run.gainLeft[start + i] = active.gain[0];
        }
    }

    // Until this store the channels' active states are out of date, since the loops have worked on
    // the lanes.
    active.store (left.mutableActive(), right.mutableActive());
    if (fadingTogether)
        fading.store (left.fadingState(), right.fadingState());

    left.linkCurrent = link[0];
    right.linkCurrent = link[1];
    left.crossDetector = crossDetector[0];
    right.crossDetector = crossDetector[1];
}
} // namespace jx::ostrel
