/*
 * Steps two curve states through one sample together, one per lane, in the order processSample
 * uses: side chain, law, gain, high-pass, colour, meters. The running values are gathered from
 * both states, worked on as pairs and written back within the same call, so a state can go through
 * the scalar path on the next sample. Work that neither lane needs is skipped; when just one lane
 * needs it, the other lane's result is dropped by a select and its state is written back
 * unchanged. A change to the scalar arithmetic has to be made here as well, or the two paths drift
 * apart.
 */
#include "CurveState.h"

#include "CurveMath.h"

namespace jx::ostrel
{
namespace
{
// The scalar step, lane by lane: every branch is computed on both sides and picked per lane,
// with the same operations in the same order, so each lane rounds exactly as processSample does.

/** Two states' copies of one member, gathered into a pair and scattered back. */
class Lanes
{
public:
    // Holds references, so both states must outlive it. They must be two different states: with
    // the same one in both lanes, a store would keep lane 1's value alone.
    Lanes (CurveState& first, CurveState& second) noexcept : a (first), b (second) {}

    template <typename Member>
    DoublePair operator() (Member CurveState::* member) const noexcept
    {
        return pairOf ((double) (a.*member), (double) (b.*member));
    }

    // For values a member pointer can't reach, such as an array element or the `current` inside a
    // glide.
    template <typename Pick>
    DoublePair get (Pick pick) const noexcept
    {
        return pairOf ((double) pick (a), (double) pick (b));
    }

    // Selects work on whole-lane masks, so true becomes -1, with all bits set, and not 1.
    template <typename Member>
    PairMask mask (Member CurveState::* member) const noexcept
    {
        return PairMask { a.*member ? -1 : 0, b.*member ? -1 : 0 };
    }

    template <typename Member>
    void store (Member CurveState::* member, DoublePair value) const noexcept
    {
        a.*member = value[0];
        b.*member = value[1];
    }

    // `pick` must return a reference into the state; the value is written through it.
    template <typename Pick>
    void put (Pick pick, DoublePair value) const noexcept
    {
        pick (a) = value[0];
        pick (b) = value[1];
    }

    CurveState& a;
    CurveState& b;
};

// A mask lane is all ones or all zeros, so the OR is nonzero as soon as one lane is set.
bool any (PairMask m) noexcept { return (m[0] | m[1]) != 0; }

DoublePair glidePair (DoublePair current, DoublePair target, DoublePair coef) noexcept
{
    return current + (target - current) * coef;
}

// Named picks, because the same two are used both to read and to write the high-pass glide.
double& highPassCurrent (CurveState& s) noexcept { return s.audioHighPass.current; }
double& highPassTarget (CurveState& s) noexcept { return s.audioHighPass.target; }

DoublePair softClipPair (DoublePair y, DoublePair rail) noexcept
{
    const DoublePair knee = 0.75 * rail;
    const DoublePair a = pairAbs (y);
    // Computed below the knee too, where it can divide by zero: rail 4 and a = 2 give -1 / 0. The
    // select on the next line drops that lane's value.
    const DoublePair bent = knee + (a - knee) / (1.0 + (a - knee) / (rail - knee));
    return a <= knee ? y : (y < 0.0 ? -bent : bent);
}
} // namespace

// Each lane brings its own link and cross. The states may differ in curve, mode and switches,
// since every choice is made per lane.
DoublePair CurveState::processPair (CurveState& a, CurveState& b, DoublePair x, DoublePair link, DoublePair cross) noexcept
{
    const Lanes lanes (a, b);
    const DoublePair zero = splat (0.0);

    // Side chain.
    DoublePair e = x;
    {
        const PairMask highPass = lanes.mask (&CurveState::detectorHighPass);
        if (any (highPass))
        {
            const DoublePair state = lanes (&CurveState::detectorHighPassState);
            const DoublePair next = pairFlushDenormal (state + (x - state) * lanes (&CurveState::coef80Hz));
            // A lane with the filter off gets its old state back, so it stands still as in the
            // scalar code.
            lanes.store (&CurveState::detectorHighPassState, highPass ? next : state);
            e = highPass ? x - next : e;
        }

        const PairMask band = lanes.mask (&CurveState::detectorBand);
        if (any (band))
        {
            const DoublePair low = lanes (&CurveState::bandLowCoef);
            const DoublePair high = lanes (&CurveState::bandHighCoef);
            DoublePair s1 = lanes.get ([] (CurveState& s) -> double& { return s.bandStates[0]; });
            DoublePair s2 = lanes.get ([] (CurveState& s) -> double& { return s.bandStates[1]; });
            DoublePair s3 = lanes.get ([] (CurveState& s) -> double& { return s.bandStates[2]; });
            // Each pole reads the new value of the one before it, not the stored one, so n1, n2
            // and n3 must be taken in this order.
            const DoublePair n1 = pairFlushDenormal (s1 + (e - s1) * low);
            const DoublePair t = e - n1;
            const DoublePair n2 = pairFlushDenormal (s2 + (t - s2) * low);
            const DoublePair t2 = t - n2;
            const DoublePair n3 = pairFlushDenormal (s3 + (t2 - s3) * high);
            lanes.put ([] (CurveState& s) -> double& { return s.bandStates[0]; }, band ? n1 : s1);
            lanes.put ([] (CurveState& s) -> double& { return s.bandStates[1]; }, band ? n2 : s2);
            lanes.put ([] (CurveState& s) -> double& { return s.bandStates[2]; }, band ? n3 : s3);
            e = band ? e + 3.4 * n3 : e;
        }

        // Stored before the link is mixed in, so each state keeps its own side chain signal.
        lanes.store (&CurveState::detectorSignal, e);
        lanes.store (&CurveState::listenSignal, e);
    }

    const DoublePair level = pairAbs ((1.0 - 0.5 * link) * e + cross);

    // Gain computer.
    DoublePair gain = lanes (&CurveState::gain);
    DoublePair memory = lanes (&CurveState::memory);
    DoublePair g = zero;
    {
        const DoublePair slope = lanes (&CurveState::slope);
        const PairMask compressing = slope > 0.0;
        if (any (compressing))
        {
            // There is no quiet-level shortcut here: both lanes take the logarithm, and below the
            // knee the selects give the same exact 0 dB.
            const DoublePair l = fastGainToDbPair (0.5 * level) - lanes (&CurveState::thresholdDb);
            const DoublePair k = lanes (&CurveState::kneeDb);
            // A knee of 0 makes this infinite or NaN; the k <= 0 select below replaces it, so that
            // one has to come last.
            const DoublePair inKnee = (l + 0.5 * k) * (l + 0.5 * k) / (2.0 * k);
            DoublePair over = l < 0.5 * k ? inKnee : l;
            // Below the foot the parabola rises again: with k = 8, l = -6 would give 4 / 16 = 0.25
            // instead of 0.
            over = l <= -0.5 * k ? zero : over;
            over = k <= 0.0 ? pairMax (l, zero) : over;

            DoublePair limited = slope * over;
            const DoublePair cap = lanes (&CurveState::capDb);
            // A cap of 0 means no cap, so both conditions are needed.
            limited = (cap > 0.0) & (limited > cap) ? cap : limited;
            g = compressing ? limited : zero;
        }
    }
    lanes.store (&CurveState::staticReductionDb, g);

    // The exact 1 lets an idle gain settle at unity rather than at a rounded value next to it.
    const DoublePair target = g > 0.0 ? fastDbToGainPair (-g) : splat (1.0);
    const PairMask twoStage = PairMask { a.twoStageMode != 0 ? -1 : 0, b.twoStageMode != 0 ? -1 : 0 };
    const bool anyTwoStage = any (twoStage);

    DoublePair releaseCoef = lanes (&CurveState::releaseCoef);
    if (anyTwoStage)
    {
        // The reduction before the gain moves decides the release speed; the memory further down
        // needs the one after it.
        const DoublePair before = -fastGainToDbPair (gain);
        // The two-stage mask keeps a single-stage lane on its normal release when the other lane
        // has two stages.
        const PairMask fast = twoStage & (before > memory + 0.5);
        releaseCoef = fast ? lanes (&CurveState::fastReleaseCoef) : releaseCoef;
    }
    // Attack where the gain has to fall, release where it has to rise or is already there.
    gain += (target - gain) * (gain > target ? lanes (&CurveState::attackCoef) : releaseCoef);

    const DoublePair reduction = -fastGainToDbPair (gain);
    if (anyTwoStage)
    {
        const DoublePair moved = memory + (reduction - memory)
            * (reduction > memory ? lanes (&CurveState::memoryRiseCoef) : lanes (&CurveState::memoryFallCoef));
        // A single-stage lane is cleared to 0, as computeGain does, even when its neighbour uses
        // the memory.
        memory = twoStage ? moved : zero;
    }
    else
    {
        memory = zero;
    }

    lanes.store (&CurveState::gain, gain);
    lanes.store (&CurveState::memory, memory);
    // Gain and reduction are cached together, so currentReductionDb finds a matching pair if the
    // state next runs through the scalar path.
    lanes.store (&CurveState::cachedGain, gain);
    lanes.store (&CurveState::cachedReductionDb, reduction);

    const DoublePair coef50ms = lanes (&CurveState::coef50ms);
    const DoublePair coef10ms = lanes (&CurveState::coef10ms);
    {
        const DoublePair meter = lanes (&CurveState::detectorMeter);
        lanes.store (&CurveState::detectorMeter, meter + (pairMin (0.5 * level, splat (1.0)) - meter) * coef50ms);
    }

    // Audio high-pass.
    {
        const DoublePair amount = glidePair (lanes.get (highPassCurrent), lanes.get (highPassTarget), coef10ms);
        lanes.put (highPassCurrent, amount);

        // Written as not-below rather than above, so a NaN amount goes on to the filter just as it
        // gets past the scalar early return.
        const PairMask filtering = ~(amount <= 1.0e-4);
        if (any (filtering))
        {
            const DoublePair coef = lanes (&CurveState::coef35Hz);
            DoublePair h = x;
            for (std::size_t k = 0; k < 3; ++k)
            {
                const auto pick = [k] (CurveState& s) -> double& { return s.audioHighPassStates[k]; };
                const DoublePair lowPass = lanes.get (pick);
                const DoublePair next = pairFlushDenormal (lowPass + (h - lowPass) * coef);
                lanes.put (pick, filtering ? next : lowPass);
                // Runs on in a lane that isn't filtering as well; the select on x throws that
                // lane's h away.
                h -= next;
            }
            x = filtering ? x + (h - x) * amount : x;
        }
    }

    {
        const auto trimCurrent = [] (CurveState& s) -> double& { return s.trim.current; };
        const auto trimTarget = [] (CurveState& s) -> double& { return s.trim.target; };
        // Has to come before the drive is worked out, which reads the trim already moved for this
        // sample.
        lanes.put (trimCurrent, glidePair (lanes.get (trimCurrent), lanes.get (trimTarget), coef10ms));
    }

    const DoublePair y = x * gain;

    // Colour.
    const DoublePair u = x * gain * lanes (&CurveState::inverseSupply);
    const DoublePair u2 = u * u;

    const auto colourCurrent = [] (CurveState& s) -> double& { return s.colour.current; };
    const auto colourTarget = [] (CurveState& s) -> double& { return s.colour.target; };
    const DoublePair colour = glidePair (lanes.get (colourCurrent), lanes.get (colourTarget), coef10ms);
    lanes.put (colourCurrent, colour);
    const PairMask colouring = ~(colour <= 1.0e-6);

    DoublePair out = y;
    const DoublePair staticReduction = lanes (&CurveState::staticReductionDb);
    // Worked out for both lanes; a lane that isn't british takes 1 in the product below.
    const DoublePair britishDrive = pairMin (pairMax (staticReduction - reduction, reduction) / 10.0, splat (1.0)) * 2.2 + 0.75;
    const DoublePair drive = lanes.get ([] (CurveState& s) { return s.trim.current; })
                           * lanes (&CurveState::driveScale)
                           * (lanes.mask (&CurveState::british) ? britishDrive : splat (1.0))
                           * lanes.get ([] (CurveState& s) { return curveTable[(std::size_t) s.curveIndex].colourScale; });

    DoublePair blend = zero, weightSum = zero;

    for (std::size_t k = 0; k < 3; ++k)
    {
        const auto envelope = [k] (CurveState& s) -> double& { return s.stages[k].envelope; };
        const DoublePair previous = lanes.get (envelope);
        // Moved ahead of both skips, so the envelopes of silent stages and of uncoloured lanes
        // keep following the level.
        lanes.put (envelope, previous + (u2 - previous) * lanes.get ([k] (CurveState& s) { return s.stages[k].envelopeCoef; }));

        // Goes on to the next stage instead of leaving the loop, because the remaining envelopes
        // still have to move.
        if (! any (colouring))
            continue;

        const auto weightCurrent = [k] (CurveState& s) -> double& { return s.stageWeights[k].current; };
        const auto weightTarget = [k] (CurveState& s) -> double& { return s.stageWeights[k].target; };
        const DoublePair target = lanes.get (weightTarget);
        DoublePair w = lanes.get (weightCurrent);
        // The weights glide just where colour is on, which matches the scalar path returning
        // before it reaches them.
        w = colouring ? glidePair (w, target, coef10ms) : w;
        lanes.put (weightCurrent, w);

        // isZero on both weight and target: a stage at 0 that is about to fade in still counts as
        // active.
        const PairMask silent = (~(w < 0.0) & ~(w > 0.0)) & (~(target < 0.0) & ~(target > 0.0));
        const PairMask adding = colouring & ~silent;
        if (! any (adding))
            continue;

        const DoublePair evenPerRail = lanes.get ([k] (CurveState& s) { return s.stages[k].evenPerRail; });
        const DoublePair oddPerRailSquared = lanes.get ([k] (CurveState& s) { return s.stages[k].oddPerRailSquared; });
        const DoublePair grWeightPer15dB = lanes.get ([k] (CurveState& s) { return s.stages[k].grWeightPer15dB; });
        const DoublePair rail = lanes.get ([k] (CurveState& s) { return s.stages[k].rail; });

        DoublePair yk = u + ((u2 - previous) * evenPerRail - oddPerRailSquared * u2 * u)
                            * (1.0 + grWeightPer15dB * reduction) * drive;
        yk = softClipPair (yk, rail);

        // `previous` and u are per lane, so a lane that adds nothing must keep its blend and sum
        // untouched, even if its yk came out as NaN.
        blend = adding ? blend + w * (yk - u) : blend;
        weightSum = adding ? weightSum + w : weightSum;
    }

    if (any (colouring))
    {
        // The floor guards the lane whose weights sum to 0; a lane with colour off takes plain y
        // on the next line.
        const DoublePair coloured = y + colour * lanes (&CurveState::supplyFactor) * blend / pairMax (weightSum, splat (1.0e-9));
        out = colouring ? coloured : y;
    }

    const DoublePair clean = lanes (&CurveState::cleanEnvelope);
    const DoublePair distortion = lanes (&CurveState::distortionEnvelope);
    // Both envelopes use the same coefficient, so their ratio in distortionMeter compares levels
    // over the same span of time.
    lanes.store (&CurveState::cleanEnvelope, clean + (pairAbs (y) - clean) * coef50ms);
    lanes.store (&CurveState::distortionEnvelope, distortion + (pairAbs (out - y) - distortion) * coef50ms);
    return out;
}
} // namespace jx::ostrel
