#pragma once

#include "plugins/opto/dsp/OptoSlotPair.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"

#include <array>
#include <vector>

namespace jx::opto
{
/** Everything the optical compressor's engine is told once a block. */
struct OptoEngineSettings
{
    OptoSlotSettings slot;          // model, unit and pair the heard slot is built for
    float attack = 1.0f;            // attack, release and tail factors of the cells
    float release = 1.0f;
    float tail = 1.0f;
    float thd = 25.0f;              // colour drive, 0..100
    float iron = 50.0f;             // output transformer amount, 0..100
    float tilt = 0.0f;              // side-chain tilt, dB
    float cal = 1.0f;               // drive calibration (linear)
    float drive = 1.0f;             // make-up drive (linear gain)
    float peakReduction = 50.0f;    // 0..100
    bool linked = true;             // both cells share the smaller gain and the louder side chain
    bool limit = false;
    bool colourOn = true;
    float mix = 100.0f;             // percent wet
    OptoAutogainMode autogain = OptoAutogainMode::off;

    // The block's own facts, from the holder.
    double referencePower = 0.0;    // mean square of the untouched input (the Match reference)
    bool inputRepaired = false;     // the block held broken samples: the cells must not learn from it
    SupplyRail supply;              // the rack's supply; the colour stage's rail takes half its movement
};

/** The engine's meters after a block. */
struct OptoEngineMeters : EngineMeters
{
    float autogainDb = 0.0f;        // the heard slots' autogain correction
    float tube = 0.0f;              // colour-stage drive, 0..1
    float flux = 0.0f;              // transformer magnetisation, 0..1
    float memory = 0.0f;            // trap charge of the cells, 0..1
};

/**
    The optical compressor as one engine: two crossfaded model slots (photo-cell divider at the
    host rate, make-up amplifier and output transformer oversampled), with the loudness hand-over
    between them, linked or dual-mono cells with a tilted feedback side chain, per-slot dry/wet
    mix and autogain, and the rack's supply on the amplifier's rail.

    Up to two channels; configure before prepare sets where the ramps start.
*/
class OptoEngine
{
public:
    using Settings = OptoEngineSettings;
    using Meters = OptoEngineMeters;

    /** Oversampling of the colour stage: 4x below 88.2 kHz, 2x below 176.4 kHz, else none. */
    static int oversamplingExponent (double sampleRate) noexcept;

    /** Allocates; returns the latency the oversampling adds, in host samples. */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Both slots rebuilt from the last settings, ramps at their targets, meters at rest. */
    void reset() noexcept;

    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** A powered-off or bypassed block: the autogains at unity and forgotten, meters at rest. */
    void rest() noexcept;

    /** The latency in (whole) host samples as the oversampler gives it. */
    float latency() const noexcept { return oversamplingLatency; }

    const OptoSlotPair& slots() const noexcept { return pair; }

    /** Off runs both slots in full even while they are copies of each other (tests compare the
        shared work against it). Takes effect at the next prepare. */
    void setTwinSharing (bool shouldShare) noexcept { pair.setTwinSharing (shouldShare); }

private:
    void restart() noexcept;
    void applyControls() noexcept;
    void runCells (int numSamples, int numChannels) noexcept;
    void updateRail (int numSamples) noexcept;
    void runColour (int numSamples, int numChannels) noexcept;
    void driveIntoStages (int slot, float* const* up, int numSamples) noexcept;
    void updateMeters (const SlotMeterBlend& blend, int numChannels) noexcept;

    Settings settings;
    OptoSlotPair pair;
    double rate = 48000.0;
    int exponent = 2;
    int maximumBlock = 0;
    float oversamplingLatency = 0.0f;
    bool prepared = false;

    LinearRamp driveGain, peakReductionGain, linkAmount, calibration;
    std::array<LinearRamp, 2> slotCalibration;

    std::vector<float> rail, railInverse;
    std::array<std::vector<float>, 2> stageInto, stageOutOf;   // each slot's stage gains per oversampled sample

    // The slots' models as they were before a block with broken samples, which they forget.
    std::array<OptoSlotModel, 2> beforeRepairedBlock;

    Meters lastMeters;
};

static_assert (EngineContract<OptoEngine>);
} // namespace jx::opto
