#pragma once

#include "plugins/tape/dsp/TapeMachine.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"

#include <array>
#include <vector>

namespace jx::tape
{
/** Everything the tape engine is told once a block. */
struct TapeEngineSettings
{
    TapeLaw law;
    float inputGain = 1.0f;     // the input trim, linear (glides evenly in decibels)
    float mix = 1.0f;           // 0..1
    bool delta = false;         // what the tape adds, the dry path taken out
    float cal = 1.0f;           // drive calibration into the record stage
    bool matchBypass = false;   // Match Bypass: the trim taken out and the level matched

    // The block's own facts, from the holder.
    double referencePower = 0.0;   // mean square of the untouched input (the Match reference)
    bool reanchorMatch = false;    // something the match depends on moved: it starts over
    bool warmOnly = false;         // the unit is off: the machine runs on, nothing else moves
};

/** The tape engine's meters after a block. */
struct TapeEngineMeters : EngineMeters
{
    float inputLevelDb = -70.0f;    // peak after the trim
    float autogainDb = 0.0f;        // the Match gain with the trim taken out
    float flux = 0.0f;              // 0..1
    float speed = 0.0f;             // inches per second
    float wear = 0.0f;              // 0..1
};

/**
    The tape plug-in's engine: input trim and drive calibration around one TapeMachine, a dry
    ring exactly as long as the machine's latency (for mix, delta and the Match Bypass
    compensation), and the slow Match residual measured against the untouched input. The latency
    is the machine's, a whole number of samples.
*/
class TapeEngine
{
public:
    using Settings = TapeEngineSettings;
    using Meters = TapeEngineMeters;

    /** Allocates; configure first (the ramps start at those settings). Returns the latency. */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** The machine back to rest, rings cleared, ramps at their targets, Match forgotten. */
    void reset() noexcept;

    void configure (const Settings& settings) noexcept;

    /** numSamples of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** Match starts over: averages and residual forgotten, its gain back to unity (at once with
        snapGain, else over its ramp), held off until the machine has played its latency. */
    void forgetMatch (bool snapGain) noexcept;

    const TapeMachine& machine() const noexcept { return tape; }
    double matchResidualDb() const noexcept { return residualDb; }
    int matchHoldSamples() const noexcept { return holdCounter; }
    int ringLength() const noexcept { return ringSize; }

private:
    void snapRamps() noexcept;
    void runSamples (float* const* channels, int numChannels, int numSamples) noexcept;
    void runMatch (float* const* channels, int numChannels, int numSamples) noexcept;
    void readTelemetry() noexcept;

    Settings settings;
    TapeMachine tape;
    std::vector<std::array<float, 2>> dryRing;
    std::vector<float> trimRing;
    int ringSize = 0, ringIndex = 0;
    double rate = 48000.0;
    bool prepared = false;

    LinearRamp mixRamp, deltaRamp, calRamp, matchEnableRamp;
    MultiplicativeRamp trimRamp, matchGainRamp;

    double inputPowerAverage = 1.0e-6, outputPowerAverage = 1.0e-6, residualDb = 0.0;
    float lastMatchFactor = 1.0f;
    int holdCounter = 0;

    Meters lastMeters;
};

static_assert (EngineContract<TapeEngine>);
} // namespace jx::tape
