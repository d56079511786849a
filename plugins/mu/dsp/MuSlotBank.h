#pragma once

#include "MuSlotSettings.h"
#include "shell/dsp/LinearRamp.h"

#include <array>

namespace jx::mu
{
/** What the bank shows after a block. */
struct MuBankMeters
{
    double gainReductionDb = 0.0;   // of the audible slot, 0 or positive
    double controlVolts = 0.0;      // the larger C1 voltage of the audible slot's two stages
    double peakGridCurrent = 0.0;   // the largest grid current of the block, amperes
};

/**
    Two settings slots of two stages each (left and right, or mid and side), so that a change of
    unit, mode or channel mode is heard as a 30 ms crossfade: the new slot starts from a copy of
    the audible stages and fades in. Runs at the processing rate, with the drive calibration
    (the stages see twice the input times `cal`, and their output is scaled back by as much).
*/
class MuSlotBank
{
public:
    static constexpr double crossfadeSeconds = 0.03;
    static constexpr double calibrationRampSeconds = 0.05;

    /** Both slots hold `config`, settled at their bias; no crossfade. Not for the audio thread
        (the settling runs a few seconds of tube time). */
    void prepare (double processRate, const MuSlotConfig& config, const MuSlotControls& controls, float calibration);

    /** Back to the settled state prepare left (both slots on the prepared identity, no
        crossfade, calibration at its target); cheap, for the audio thread. */
    void reset() noexcept;

    /** Follows a new slot identity: starts, turns around or leaves alone the crossfade. */
    void select (const MuSlotConfig& config) noexcept;

    /** The live controls reach the audible slot, and the fading one while a crossfade runs. */
    void applySettings (const MuSlotControls& controls) noexcept;

    void setCalibration (float calibration) noexcept { calibrationRamp.setTargetValue (calibration); }

    /**
        numSamples processed samples in place; right is null for a mono bus. supply holds one
        factor per host sample (numSupply of them), each shared by `factor` processed samples.
    */
    void process (float* left, float* right, int numSamples, const float* supply, int numSupply, int factor) noexcept;

    /** Meters of the last block; peakGridCurrent restarts with every process call. */
    MuBankMeters meters() const noexcept;

    int activeSlot() const noexcept { return active; }
    float crossfadePosition() const noexcept { return crossfade; }
    bool isCrossfading() const noexcept { return crossfade < 1.0f; }
    const MuSlotConfig& slotConfig (int slot) const noexcept { return configs[(std::size_t) (slot & 1)]; }

    /** Stage 0 is the left (mid) channel, 1 the right (side) channel. */
    const MuStage& stage (int slot, int channel) const noexcept { return stages[index (slot, channel)]; }
    MuStage& stage (int slot, int channel) noexcept { return stages[index (slot, channel)]; }

private:
    struct Pair
    {
        double left, right;
    };

    static std::size_t index (int slot, int channel) noexcept { return (std::size_t) ((channel & 1) * 2 + (slot & 1)); }

    // Samples are processed in chunks of this many, each slot as one run.
    static constexpr int chunkSize = 64;

    void runSlot (int slot, const Pair* in, Pair* out, const double* supplies, int numSamples, bool stereo) noexcept;

    // Slot 0 left, slot 1 left, slot 0 right, slot 1 right.
    std::array<MuStage, 4> stages {};
    std::array<MuStage, 4> settledStages {};   // as prepare left them, for reset
    MuSlotConfig preparedConfig {};
    std::array<MuSlotConfig, 2> configs {};
    MuSlotConfig lastConfig {};
    int active = 0;
    float crossfade = 1.0f;
    double crossfadeIncrement = 0.0;
    LinearRamp calibrationRamp { 1.0f };
    double peakGridCurrent = 0.0;
};
} // namespace jx::mu
