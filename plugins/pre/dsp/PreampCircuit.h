#pragma once

#include "plugins/pre/dsp/PreampEngine.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/Oversampler.h"

#include <array>
#include <vector>

namespace jx::pre
{
/** The switches whose change swaps the engine sets (the circuit itself changes). */
struct PreampIdentity
{
    int law = classA;
    int source = 1;
    int unit = 1;
    bool lowImpedance = false;

    bool operator== (const PreampIdentity&) const = default;

    static PreampIdentity of (const PreampConfig& config) noexcept
    {
        return { config.law, config.source, config.unit, config.lowImpedance };
    }
};

/** Everything the preamp's circuit stage is told once a block. */
struct PreampCircuitSettings
{
    PreampConfig config;
    bool pad = false;           // -20 dB before the circuit
    bool colourOn = true;       // the circuit heard; off, the clean path at the same gain
    bool delta = false;         // the clean path taken out (what the circuit adds)
    bool match = false;         // the measured level match

    // The block's own facts: the untouched input, which Match compares against and which tells
    // a block the frame had to repair (numChannels channels of the block's length).
    const float* const* reference = nullptr;
};

/** The circuit stage's meters after a block. */
struct PreampCircuitMeters : EngineMeters
{
    float inputPeak = 0.0f;     // largest magnitude into the circuit (after the pad), linear
    float effectiveDb = 0.0f;   // the heard set's effective gain
    float autogainDb = 0.0f;    // static compensation and measured residual together (Match on)
    float stress = 0.0f;        // the heard set's stress peak since the last block
    float flux = 0.0f;          // the heard set's transformer flux deviation
};

/**
    The preamp plug-in's circuit stage: two sets of PreampEngine (left and right) at twice the
    host rate below 88.2 kHz, crossfaded over 30 ms when the circuit switches (law, source, unit,
    impedance) move; the pad, the clean blend, the delta of the clean path, the static
    compensation of the heard set's gain, and Match (measured over fixed 64-sample windows, so the
    result does not hang on how the host cuts the audio).
*/
class PreampCircuit
{
public:
    using Settings = PreampCircuitSettings;
    using Meters = PreampCircuitMeters;

    /** Allocates; returns the oversampling latency to the nearest sample (latency() is exact).
        Configure first: the engines load that configuration from rest. */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    /** Both sets back to rest on the last configuration, ramps at their targets. */
    void reset() noexcept;

    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    float latency() const noexcept { return oversampler.latency(); }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }

    /** One engine: set 0 or 1, channel 0 (left) or 1 (right); read-only. */
    const PreampEngine& engine (int set, int channel) const noexcept { return engines[(size_t) (set * 2 + channel)]; }
    int activeSet() const noexcept { return active; }
    float crossfadePosition() const noexcept { return crossfade; }
    double matchResidual() const noexcept { return residualDb; }

private:
    struct SampleControls
    {
        double padDb, colour, autogain, delta;
    };

    void restart() noexcept;
    void switchEngineSets() noexcept;
    void runEngines (float* const* up, int numSamples, bool stereo) noexcept;
    void runSet (int set, const double* inLeft, const double* inRight, double* outLeft, double* outRight,
                 int numSamples, bool stereo) noexcept;
    void applyMatch (float* const* channels, int numChannels, int numSamples, bool repaired) noexcept;
    void updateMatch (double dryPower, double wetPower) noexcept;
    void forgetMatch() noexcept;
    void updateMeters (bool stereo) noexcept;

    Settings settings;
    std::array<PreampEngine, 4> engines;   // set 0 left, set 0 right, set 1 left, set 1 right
    PreampIdentity identity;
    int active = 0;
    float crossfade = 1.0f;
    double crossfadeStep = 0.0;
    Oversampler oversampler;
    double rate = 48000.0;
    bool prepared = false;

    LinearRamp padRamp, colourRamp, deltaRamp, autogainRamp, matchRamp { 1.0f };
    std::array<LinearRamp, 2> effectiveGainRamps;

    double dryAverage = 1.0e-6, wetAverage = 1.0e-6, residualDb = 0.0;
    double drySum = 0.0, wetSum = 0.0;
    int windowFill = 0;
    double inputPeak = 0.0;

    // Per-sample values of one oversampled block, sized at prepare.
    std::vector<double> inLeft, inRight, activeLeft, activeRight, idleLeft, idleRight;
    std::vector<SampleControls> controls;

    Meters lastMeters;
};

static_assert (EngineContract<PreampCircuit>);
} // namespace jx::pre
