#pragma once

#include "plugins/fet/dsp/FetStereoEngine.h"
#include "plugins/fet/dsp/FetTransientAnalysis.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/Oversampler.h"

namespace jx::fet
{
/** Everything the FET compressor's engine is told once a block. */
struct FetEngineSettings
{
    FetSettings circuit;
    FetStereoControls controls;
    int unit = 1;
    double pair = 0.0;
};

/**
    The FET compressor as one engine: the stereo FET engine at twice the host rate below
    88.2 kHz, with the transient analysis and the attack scope reading it. Up to two channels;
    a mono layout leaves the right circuit and the link at rest.
*/
class FetEngine
{
public:
    using Settings = FetEngineSettings;
    using Meters = FetEngineMeters;

    /** Allocates; configure first (the circuits start from those settings). Returns the
        oversampling latency to the nearest sample (latency() is exact). */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    void reset() noexcept;
    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** Where the transient analysis and the attack scope report (null: nowhere, the default). */
    void setTransientMeters (FetTransientMeters* meters) noexcept { transients = meters; }

    float latency() const noexcept { return oversampler.latency(); }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }
    const FetChannel& channel (int index) const noexcept { return stereo.channel (index); }
    float listenAmount() const noexcept { return stereo.listenAmount(); }

private:
    Settings settings;
    FetStereoEngine stereo;
    Oversampler oversampler;
    FetTransientAnalysis transientAnalysis;
    FetTransientMeters* transients = nullptr;
    bool prepared = false;
    Meters lastMeters;
};

static_assert (EngineContract<FetEngine>);
} // namespace jx::fet
