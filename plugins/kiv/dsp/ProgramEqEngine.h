#pragma once

#include "plugins/kiv/dsp/PassiveEqEngine.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"

#include <array>
#include <memory>
#include <vector>

namespace jx::kiv
{
/** The program EQ's channel modes. */
enum class ProgramEqMode : int { linked = 0, dualMono = 1, midSide = 2 };

/** Everything the program EQ engine is told once a block. */
struct ProgramEqSettings
{
    PassiveEqSettings bankA, bankB;     // bank B: the second mono engine (right, or side)
    ProgramEqMode mode = ProgramEqMode::linked;
    float drive = 1.0f;                 // into the circuit, linear
    float cal = 1.0f;                   // calibration, linear
    double rail = 1.0;                  // the rack's supply gain
};

/** Saturation of the EQ inductors and of the output transformers, 0..1. */
struct ProgramEqMeters : EngineMeters
{
    float filterSaturation = 0.0f;
    float ironSaturation = 0.0f;
};

/**
    The program EQ: one stereo PassiveEqEngine for the linked mode and one mono engine per
    channel (left/right, or mid/side) for the others, gliding over 30 ms between them when the
    mode changes. The circuit runs hotter with drive and calibration (+18 dB above the plug-in's
    level at 0 dB and 1) and the output divides that back out, so they change the character, not
    the level. Causal filters only: no latency.
*/
class ProgramEqEngine
{
public:
    using Settings = ProgramEqSettings;
    using Meters = ProgramEqMeters;

    ProgramEqEngine();

    /** Allocates; the glides start at the last configured settings. Returns 0 (no latency). */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** The circuits back to rest, glides at their targets. */
    void reset() noexcept;

    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** The engines, read-only, for tests: the linked one, then the two mono ones. */
    const PassiveEqEngine& linked() const noexcept { return engines->linked; }
    const PassiveEqEngine& mono (int index) const noexcept { return engines->mono[(size_t) index]; }

private:
    void snapGlides() noexcept;
    void stageIn (const float* const* channels, int numSamples, int numChannels) noexcept;
    void runLinked (int numSamples, int numChannels) noexcept;
    void runMono (int numSamples, int numChannels) noexcept;
    void updateMeters() noexcept;

    // Large (about a megabyte each): on the heap.
    struct Engines
    {
        PassiveEqEngine linked;
        std::array<PassiveEqEngine, 2> mono;
    };

    std::unique_ptr<Engines> engines;
    Settings settings;
    double rate = 48000.0;
    bool prepared = false;

    LinearRamp notLinked, midSide, driveGain, calFactor;

    // Scratch for one block: the circuit's input (and its scale), the linked and the mono results.
    std::array<std::vector<double>, 2> circuitIn, linkedOut, monoOut;
    std::vector<double> circuitScale, modeShare, sideShare;

    Meters lastMeters;
};

static_assert (EngineContract<ProgramEqEngine>);
} // namespace jx::kiv
