#pragma once

#include "CurveMath.h"
#include "CurveState.h"
#include "shell/dsp/DoublePair.h"

namespace jx::ostrel
{
/**
    Two curve states (lane 0 and lane 1, e.g. left and right) loaded into pairs for a run of
    samples: the per-block constants are gathered once and the running state stays in registers
    instead of going back to memory every sample. detectLevel, the law and apply together are
    CurveState::processSample lane by lane with its branches turned into selects: each lane
    rounds exactly as the scalar code.
*/
struct CurveLanes
{
    struct Stage
    {
        DoublePair evenPerRail, oddPerRailSquared, grWeightPer15dB, rail, envelopeCoef;
        DoublePair envelope, weight, weightTarget;
        bool idle = false;   // weight and target zero on both lanes: it stays so for the run
    };

    /** The static law's constants, per lane. */
    template <typename Lanes, typename Mask>
    struct Law
    {
        Lanes quietLevel, thresholdDb, kneeDb, slope, capDb;
        Mask compressing;
    };

    // Constants for the run.
    Law<DoublePair, PairMask> law;
    Law<DoubleQuad, QuadMask> lawTwice;   // the same for two samples at once

    DoublePair attackCoef, releaseCoef, fastReleaseCoef, memoryRiseCoef, memoryFallCoef;
    DoublePair coef80Hz, bandLowCoef, bandHighCoef, coef35Hz, coef10ms, coef50ms;
    DoublePair inverseSupply, supplyFactor, driveScale, colourScale;
    DoublePair trimTarget, audioHighPassTarget, colourTarget;
    PairMask british, twoStage, detectorHighPass, detectorBand;
    bool anyTwoStage = false, anyHighPass = false, anyBand = false;

    // Running state.
    DoublePair gain, memory, staticReductionDb;
    DoublePair reduction, reducedGain;   // the last reduction taken and the gain it was taken of
    DoublePair detectorHighPassState, band1, band2, band3;
    DoublePair audioHighPass1, audioHighPass2, audioHighPass3;
    DoublePair detectorSignal, detectorMeter, cleanEnvelope, distortionEnvelope;
    DoublePair trim, audioHighPass, colour;
    Stage stages[3];

    void load (const CurveState& a, const CurveState& b) noexcept;
    void store (CurveState& a, CurveState& b) const noexcept;

    /** The first half of a sample: side chain and detector, sample by sample; returns the
        level the law reads. Needs nothing of the gain, so a run's detection goes ahead of its
        gain and audio path. */
    DoublePair detectLevel (DoublePair x, DoublePair link, DoublePair cross) noexcept;

    /** The static law for a run of levels, two samples at a time: the reduction in dB (left in
        staticReductionDb for the last) and the gain it aims for. */
    void lawForRun (const DoublePair* levels, DoublePair* targets, DoublePair* laws, int numSamples) noexcept;

    /** The second half: the gain moves towards `target` (that sample's law gave
        `staticReduction`), then the audio high-pass and the colour; returns the output. */
    DoublePair apply (DoublePair x, DoublePair target, DoublePair staticReduction) noexcept;

    /** apply() in three steps for a run without the two-stage release or the image link, where
        the gain needs nothing of its reduction: the gain sample by sample, the reductions for
        the whole run two samples at a time, then the audio path. */
    DoublePair moveGain (DoublePair target) noexcept;
    void reductionsForRun (const DoublePair* gains, DoublePair* reductions, int numSamples) noexcept;
    DoublePair audioPath (DoublePair x, DoublePair gainNow, DoublePair reductionNow, DoublePair staticReduction) noexcept;
};
} // namespace jx::ostrel
