#pragma once

#include "plugins/ostrel/dsp/CurveChannel.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/Oversampler.h"
#include "shell/dsp/TransientAnalysis.h"

namespace jx::ostrel
{
/** Everything the curve compressor's engine is told once a block. */
struct CurveEngineSettings
{
    CurveSettings curve;
    int unit = 1;               // 1..8
    float pair = 0.0f;          // pair drift 0..1
    double supply = 1.0;        // the rack's supply gain
    double link = 0.0;          // detector link 0..1 (stereo only)
    bool imageLink = false;     // (stereo only)
    float cal = 1.0f;           // drive calibration: volts per full scale, halved
    bool listen = false;        // side-chain listen
};

/** The engine's meters after a block. */
struct CurveEngineMeters : EngineMeters
{
    float cell = 0.0f;          // gain cell, 0..1 of its range
    float distortion = 0.0f;
    float detector = 0.0f;
};

/**
    The curve compressor as one engine: two curve channels at twice the host rate below 88.2 kHz,
    with detector and image link, side-chain listen, and the transient analysis and attack scope
    reading them. Mono runs the left channel only: no link, nothing crosses over.
*/
class CurveEngine
{
public:
    using Settings = CurveEngineSettings;
    using Meters = CurveEngineMeters;

    /** Allocates; configure first. Returns the oversampling latency to the nearest sample. */
    int prepare (double sampleRate, int maximumBlockSize, int numChannels);

    void reset() noexcept;
    void configure (const Settings& settings) noexcept;

    /** numSamples (at most the prepared block) of numChannels (1 or 2), in place. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    Meters meters() const noexcept { return lastMeters; }

    /** Where the transient analysis and the attack scope report (null: nowhere, the default). */
    void setTransientMeters (TransientMeters* meters) noexcept { transients = meters; }

    float latency() const noexcept { return oversampler.latency(); }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }
    const CurveChannel& channel (int index) const noexcept { return index == 0 ? left : right; }
    float listenAmount() const noexcept { return listen.getCurrentValue(); }

private:
    void applyUnitTolerances() noexcept;
    void runEngines (float* l, float* r, int numSamples) noexcept;
    void updateMeters() noexcept;

    Settings settings;
    CurveChannel left, right;
    Oversampler oversampler;
    TransientAnalysis transientAnalysis;
    TransientMeters* transients = nullptr;
    LinearRamp calibration { 1.0f }, listen { 0.0f };
    bool imageLinked = false;
    SimdPath simdPath = SimdPath::baseline;   // the widest the processor runs, found in prepare
    double engineRate = 96000.0;
    int lastUnit = 0;
    float lastPair = -1.0f;
    bool prepared = false;
    Meters lastMeters;
};

static_assert (EngineContract<CurveEngine>);
} // namespace jx::ostrel
