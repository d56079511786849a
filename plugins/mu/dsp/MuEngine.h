#pragma once

#include "plugins/mu/dsp/MuSlotBank.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/Oversampler.h"

#include <vector>

namespace jx::mu
{
/** Everything the variable-mu engine is told once a block. */
struct MuEngineSettings
{
    MuSlotConfig config;        // the slot identity: unit, mode, channel mode
    MuSlotControls controls;
    float cal = 1.0f;           // drive calibration
    SupplyRail supply;          // the rack's supply (with its mains ripple), per host sample
};

/** The engine's meters after a block. */
struct MuEngineMeters : EngineMeters
{
    float controlVolts = 0.0f;  // volts on the side chain's timing capacitor
    float bite = 0.0f;          // grid-current indicator 0..1 (held, falling back over 150 ms)
};

/**
    The variable-mu compressor as one engine: two settings slots of two tube stages each
    (MuSlotBank) at twice the host rate below 88.2 kHz, crossfaded over 30 ms when the unit, mode
    or channel mode changes, on the rack's supply.
*/
class MuEngine
{
public:
    using Settings = MuEngineSettings;
    using Meters = MuEngineMeters;

    /** Allocates and settles the tubes (seconds of tube time); configure first. Returns the
        oversampling latency to the nearest sample (latency() is exact). */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    void reset() noexcept;
    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** A powered-off block: the meters at rest. */
    void rest() noexcept;

    float latency() const noexcept { return oversampler.latency(); }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }
    const MuSlotBank& slots() const noexcept { return bank; }

private:
    Settings settings;
    MuSlotBank bank;
    Oversampler oversampler;
    std::vector<float> supplyFactors;
    double rate = 48000.0;
    double bite = 0.0;
    bool prepared = false;
    Meters lastMeters;
};

static_assert (EngineContract<MuEngine>);
} // namespace jx::mu
