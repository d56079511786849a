#pragma once

#include "CurveTable.h"

#include <array>

namespace jx::ostrel
{
class CurveChannel;

/**
    One complete feed-forward compressor for one curve: side-chain filters, a linked peak
    detector, the soft-knee gain computer with attack, release and optional two-stage release,
    the audio high-pass and three colour stages blended by the audio mode. Plain data: a channel
    holds two so that a change of curve crossfades.
*/
class CurveState
{
public:
    /** One harmonic stage: the constants of its audio mode and its level envelope. */
    struct ColourStage
    {
        double odd = 0.0, even = 0.0, grWeight = 0.0, rail = 6.3;
        double envelope = 0.0, envelopeCoef = 0.0;

        // Derived from the above by configure, so the sample loop multiplies instead of dividing.
        double evenPerRail = 0.0, oddPerRailSquared = 0.0, grWeightPer15dB = 0.0;
    };

    /** A switch that glides to its target over 10 ms instead of clicking. */
    struct Smoothed
    {
        double current = 0.0, target = 0.0;
    };

    /** Loads curve `index`'s row and the channel's unit tolerances (recorded as applied). */
    void loadCurve (CurveChannel& channel, const CurveSettings& settings, int index) noexcept;

    /** Applies the supply and the settings; `initialise` makes every glide land at once. */
    void configure (const CurveChannel& channel, const CurveSettings& settings, bool initialise) noexcept;

    /** Moves the gain one sample towards the static law's target for this detector level. */
    void computeGain (double level) noexcept;

    /** One sample through the state; cross = 0.5 x link x the other channel's detector signal. */
    double processSample (double x, double link, double cross) noexcept;

    /** Filters, envelopes and meters at rest, gain 1, glides at their targets. */
    void reset() noexcept;

    /** Distortion against the clean signal, 0..1, from the two level envelopes: read once a
        block, so the division is made on reading rather than every sample. */
    [[nodiscard]] double distortionMeter() const noexcept;

    /** The gain reduction being applied, in positive dB. */
    [[nodiscard]] double reductionDb() const noexcept;

    double rate = 96000.0;
    double thresholdDb = -26.0, slope = 0.75, kneeDb = 8.0, capDb = 0.0;
    double attackCoef = 0.0, releaseCoef = 0.0;
    int twoStageMode = 0;
    double memoryRiseCoef = 0.0, memoryFallCoef = 0.0, fastReleaseCoef = 0.0;

    double gain = 1.0;                // linear gain being applied
    double memory = 0.0;              // slow copy of the reduction, dB
    double staticReductionDb = 0.0;   // of the last computation

    std::array<ColourStage, 3> stages {};

    int curveIndex = 3;
    bool british = false;

    double supplyFactor = 1.0, driveScale = 1.0, cornerScale = 1.0;

    Smoothed trim { 1.0, 1.0 }, audioHighPass { 0.0, 0.0 }, colour { 1.0, 1.0 };
    std::array<Smoothed, 3> stageWeights { { { 1.0, 1.0 }, { 0.0, 0.0 }, { 0.0, 0.0 } } };

    bool detectorHighPass = false, detectorBand = false;

    double coef80Hz = 0.0, bandLowCoef = 0.0, bandHighCoef = 0.0, coef35Hz = 0.0;
    double coef10ms = 0.0, coef50ms = 0.0;

    double detectorHighPassState = 0.0;
    std::array<double, 3> bandStates {};
    std::array<double, 3> audioHighPassStates {};

    double detectorSignal = 0.0, listenSignal = 0.0;
    double detectorMeter = 0.0;
    double cleanEnvelope = 1.0e-9, distortionEnvelope = 0.0;

private:
    double inverseSupply = 1.0;
    double cachedGain = 1.0, cachedReductionDb = 0.0;

public:

private:
    /** -fastGainToDb (gain), taken again only when the gain moved. */
    double currentReductionDb() noexcept;

    double sideChain (double x) noexcept;
    double highPassAudio (double x) noexcept;
    double colourSample (double x, double y, double reduction) noexcept;
};
} // namespace jx::ostrel
