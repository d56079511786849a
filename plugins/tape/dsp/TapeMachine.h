#pragma once

#include "DropoutGenerator.h"
#include "MagneticStage.h"
#include "ReplayHead.h"
#include "TapeLaw.h"
#include "TapeReadHead.h"
#include "TapeTransport.h"

#include <array>
#include <cstdint>

namespace jx::tape
{
/**
    A stereo tape machine: each host sample is recorded through the bias-driven hysteresis stage,
    travels on the tape loop past a read head that follows the transport (wow, flutter, splices),
    and plays back through the replay heads with dropouts and hiss. Framework-free; one instance
    belongs to one thread. The latency from input to output is latency() samples.
*/
class TapeMachine
{
public:
    TapeMachine();

    void setLaw (const TapeLaw& law) noexcept;
    void prepare (double sampleRate);
    void reset() noexcept;

    /** One host sample in place; in mono the left input feeds both channels and both outputs are
        their mean. */
    void processSample (float& left, float& right, bool mono) noexcept;

    /** Input to output delay in samples: head distance, the replay heads' centre sample and the
        record stage's own delay. */
    int latency() const noexcept { return head.nominalDistance() + 1 + recordDelay; }
    int nominalDistance() const noexcept { return head.nominalDistance(); }
    int recordStageDelay() const noexcept { return recordDelay; }

    const TapeLaw& getLaw() const noexcept { return law; }
    const TapeTelemetry& telemetry() const noexcept { return meters; }
    const TapeReadHead& readHead() const noexcept { return head; }
    const TapeTransport& transport() const noexcept { return motor; }
    double sampleRate() const noexcept { return rate; }
    bool isPrepared() const noexcept { return prepared; }

    /** The unit's tolerances (deterministic per unit): record gain and head offsets per channel. */
    struct UnitOffsets
    {
        double recordGainLeft = 0.0, recordGainRight = 0.0, headLeft = 0.0, headRight = 0.0;
        double wowHz = 1.05, flutterHz = 11.7;
        double wowPhase = 0.0, flutterPhase = 0.0, biasPhase = 0.0;
    };
    const UnitOffsets& unitOffsets() const noexcept { return offsets; }

    /** The dropout rates the law gives (events per second, left and right). */
    const DropoutGenerator& dropouts (int channel) const noexcept { return dropout[(size_t) (channel & 1)]; }

    /** The machine's hiss sample for a channel (before level and noise setting). */
    double noiseSample (int channel) noexcept;

private:
    enum class UnitMode { full, offsetsOnly };
    void applyUnit (UnitMode mode) noexcept;
    void reseat() noexcept;
    void updateDropoutRates() noexcept;
    void updateHeadLosses (double envelopeAtHead) noexcept;
    void fillBias (double* out, double& sine, double& cosine, bool advance) noexcept;
    void preroll() noexcept;
    void clearFilterStates() noexcept;

    TapeLaw law;
    TapeTelemetry meters;
    double rate = 48000.0;
    bool prepared = false;

    std::array<MagneticStage, 2> stage;
    std::array<ReplayHead, 2> replay;
    std::array<DropoutGenerator, 2> dropout;
    TapeReadHead head;
    TapeTransport motor;
    UnitOffsets offsets;

    // Bias oscillator: a rotating (sine, cosine) pair.
    double biasSine = 0.0, biasCosine = 1.0, stepCosine = 1.0, stepSine = 0.0;
    int stepFactor = 0, factor = 16, subSteps = 1;
    std::array<double, maxBiasBlock> biasBlock {};

    std::array<std::uint32_t, 2> hissState { 1, 1 };
    std::array<double, 2> hissTilt {};

    // The unrecorded path waits as long as the record stage delays, plus the replay heads' sample.
    static constexpr int maxDryHold = 64;
    std::array<std::array<float, maxDryHold>, 2> dryHold {};
    int dryHoldIndex = 0, recordDelay = 0;
    double recordFraction = 0.0;

    // Smoothed law values and their coefficients.
    double smoothBias = 0.0, smoothFlutter = 0.0, smoothWear = 0.0, smoothAzimuth = 0.0, smoothSupply = 1.0,
           smoothBlend = 1.0, smoothNoise = 0.0;
    double lawCoefficient = 0.0, attack = 0.0, release = 0.0, hissMeterCoefficient = 0.0;
    double envelope = 0.0, hissLevel = 0.0, hissGain = 0.0;
    double varispeedFactor = 1.0;
    int lossCountdown = 0;
};
} // namespace jx::tape
