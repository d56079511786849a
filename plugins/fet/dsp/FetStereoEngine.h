#pragma once

#include "shell/dsp/LinearRamp.h"
#include "plugins/fet/dsp/FetChannel.h"
#include "plugins/fet/dsp/FetSettings.h"
#include "plugins/fet/dsp/FetTransientAnalysis.h"
#include "shell/dsp/SimdPath.h"

#include <array>
#include <cstddef>

namespace jx::fet
{
/** What the stereo engine takes once a block besides the circuit settings. */
struct FetStereoControls
{
    double supply = 1.0;        // chassis supply gain, 1 = nominal
    float calibration = 1.0f;   // circuits see 2 x calibration volts per full-scale unit
    bool listen = false;        // side-chain listen
    double link = 0.0;          // stereo link, 0..1
};

/** Where the attack scope reads the left channel's gain reduction, once per engine sample. */
struct FetScopeTap
{
    FetTransientAnalysis& analysis;
    FetTransientMeters& meters;
    int oversamplingFactor = 1;
};

/** The engine's meter readings after a block, taken over the channels that ran. */
struct FetEngineMeters
{
    float gainReductionDb = 0.0f;   // deepest reduction, positive dB
    float fet = 0.0f;               // FET conduction, 0..1
    float stage = 0.0f;             // output-stage drive, 0..1
    float flux = 0.0f;              // transformer core magnetisation over saturation
    float gateDb = 0.0f;            // most closed gate, dB (0 = open)
};

/**
    The FET compressor's stereo engine at the oversampled rate: both channels, calibration,
    stereo link and side-chain listen, and the unit tolerances of the pair. Framework-free, so
    any plug-in can hold it by value: prepare, then per block setUnit, update and process.
*/
class FetStereoEngine
{
public:
    static constexpr double calibrationRampSeconds = 0.05;
    static constexpr double listenRampSeconds = 0.015;

    /** Prepares both channels and the ramps (settled on the initial controls) at the engine
        rate. Allocates: prepareToPlay only. Call setUnit and update before the first block. */
    void prepare (double oversampledRate, const FetStereoControls& initial);

    /** Sets the pair's unit tolerances (unit clamped to 1..8); returns false, and leaves the
        channels alone, when unit and pair are those of the last call since prepare. */
    bool setUnit (int unit, double pair) noexcept;

    /** Once a block, before process: supply and settings into both channels, ramp targets, link. */
    void update (const FetSettings& settings, const FetStereoControls& controls) noexcept;

    /** Runs one oversampled block in place. right == nullptr is mono: only the left channel
        runs and there is no link. scope, when given, is fed the left gain reduction. */
    void process (float* left, float* right, int numSamples, const FetScopeTap* scope = nullptr) noexcept;

    /** Returns both channels' circuits to rest and settles the ramps, keeping the settings. */
    void reset() noexcept;

    /** The meters over the first numChannels (1 or 2) channels. */
    [[nodiscard]] FetEngineMeters meters (int numChannels) const noexcept;

    [[nodiscard]] FetChannel& channel (int index) noexcept { return channels[(std::size_t) index]; }
    [[nodiscard]] const FetChannel& channel (int index) const noexcept { return channels[(std::size_t) index]; }

    /** The side-chain listen blend as it stands, 0..1. */
    [[nodiscard]] float listenAmount() const noexcept { return listen.getCurrentValue(); }

    /** True while any of the side chain is still heard (listen on, or its ramp not yet out). */
    [[nodiscard]] bool isListenAudible() const noexcept;

    /** On (the default), stereo stretches whose output stages are plain class A or push-pull
        curves run their cells first and then the output stages (and limiters), with every curve
        of the stretch computed at once in vectors; off runs every sample through the per-sample
        path. Both give the same output and scope, bit for bit. */
    void setRunAhead (bool enabled) noexcept { runAheadEnabled = enabled; }

private:
    static constexpr int aheadLength = 256;

    // What the cells leave for the output stages when a stretch runs ahead.
    struct Ahead
    {
        std::array<double, aheadLength> scale, cellL, cellR, colourL, colourR, sideL, sideR, curveL, curveR,
                                        scopeGate, scopeCell;
        std::array<float, aheadLength> listen;
    };

    void processStereo (float* left, float* right, int numSamples, const FetScopeTap* scope) noexcept;
    void processStereoSample (float* left, float* right, int i, const FetScopeTap* scope) noexcept;
    void finishStereoSample (float* left, float* right, int i, double k, double xL, double xR,
                             double yL, double yR, const FetScopeTap* scope) noexcept;
    void linkChannels() noexcept;
    bool canRunAhead() const noexcept;
    int runAhead (float* left, float* right, int first, int numSamples, const FetScopeTap* scope) noexcept;
    void processMono (float* left, int numSamples, const FetScopeTap* scope) noexcept;
    void tapScope (int index, const FetScopeTap& scope) const noexcept;

    std::array<FetChannel, 2> channels;
    LinearRamp calibration, listen;
    double link = 0.0;
    int lastUnit = 0;       // 0: the next setUnit rebuilds
    double lastPair = 0.0;
    bool runAheadEnabled = true;
    jx::SimdPath simdPath = jx::SimdPath::baseline;   // the widest the processor runs, found in prepare
    Ahead ahead;
};
} // namespace jx::fet
