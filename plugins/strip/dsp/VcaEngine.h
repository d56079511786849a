#pragma once

#include "plugins/strip/dsp/CompSlotControls.h"
#include "plugins/strip/dsp/LatencyPad.h"
#include "plugins/strip/dsp/VcaSettings.h"
#include "shell/dsp/EngineContract.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/Oversampler.h"

#include <array>
#include <cstdint>
#include <vector>

namespace jx::strip
{
/**
    A VCA bus compressor, the compressor slot's fourth engine. Two detector laws: "Console Bus", a
    peak detector in a feedback loop whose ratio, threshold offset and knee come from one of three
    ratio classes, with an automatic two-speed release; and "RMS Punch", a feed-forward RMS
    detector with a free ratio and an optional 10 dB knee. The gain cells ("Early Can", "Modern
    IC") add odd and even colour, soft clipping and control feedthrough, scattered per unit. Runs
    2x oversampled below 88.2 kHz. Law and cell changes glide over 30 ms.

    The engine contract, configured from a compressor slot's controls: prepare -> latency, reset,
    configure (every block), process in place, meters. A reset engine passes audio untouched
    until its next configure, which snaps every glide and ramp to the controls. Nothing
    allocates after prepare.
*/
class VcaEngine
{
public:
    using Settings = CompSlotControls;
    using Meters = EngineMeters;

    VcaEngine();

    /** Builds the oversampler and buffers for up to maxBlock samples of 1 or 2 channels, resets,
        and returns the oversampler's latency in whole samples. Not for the audio thread. */
    int prepare (double sampleRate, int maxBlock, int numChannels);

    /** Delays the engine's output by a further delaySamples (the slot's latency minus this
        engine's), so every engine of a slot lines up. Not for the audio thread. */
    void prepareOutputPad (int delaySamples);

    /** Clears every running state; the next configure snaps the glides and ramps. */
    void reset() noexcept;

    /** Takes a block's controls: coefficients, cells and ramp targets. */
    void configure (const Settings& controls) noexcept;

    /** numSamples of the first numChannels (up to the prepared ones) in place; one channel
        drives both detector inputs. Longer blocks than prepared go through in pieces. */
    void process (float* const* block, int numChannels, int numSamples) noexcept;

    /** The gain reduction of the block's last sample, in positive dB. */
    Meters meters() const noexcept { return { meter }; }

    int latency() const noexcept { return latencySamples; }
    const VcaSettings& settings() const noexcept { return current; }

    /** One channel's pair of gain cells, [left, right] x ["Early Can", "Modern IC"]. */
    struct Cell
    {
        double level = 0.0;          // a0: cubic (odd) colour
        double asymmetry = 0.0;      // a1: square (even) colour
        double feedthrough = 0.0;    // a2: control signal leaking into the audio
        double clip = 1.0;           // c: where the cell clips
        double reduction = 0.0;      // k: how much gain reduction adds odd colour
        double meanSquare = 0.0;
        double coefficient = 0.0;    // 10 ms one-pole of the even term's mean

        // Derived in configure: a1 / c, a0 / c^2, and the soft limit's start and span.
        double evenGain = 0.0, oddGain = 0.0, limitStart = 0.75, limitSpan = 0.25;

        /** The cell's contribution for input x (already divided by the rail factor) at gain F
            and reduction G dB, with the feedthrough signal ft. */
        double process (double x, double gain, double reductionDb, double ft) noexcept;

        /** Only the even term's mean, for a cell that is not heard (so it is current when it is). */
        void track (double x, double gain) noexcept
        {
            const double u = x * gain;
            meanSquare += (u * u - meanSquare) * coefficient;
        }
    };

    const Cell& cell (int channel, int type) const noexcept { return cells[(size_t) channel][(size_t) type]; }

private:
    void updateCells() noexcept;
    void processHighRate (float* left, float* right, int numSamples) noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;

    VcaSettings current;
    double railFactor = 1.0;

    // Rates.
    double baseRate = 48000.0;
    double highRate = 96000.0;
    int order = 1;
    int channels = 2;
    int maxBlockSize = 0;
    int latencySamples = 0;

    // "Console Bus".
    double consoleThreshold = -18.0;    // Tc, dB
    double ratioMinusOne = 3.0;
    double consoleKnee = 4.0;
    double attackCoefficient = 0.0, releaseCoefficient = 0.0;
    double autoFast = 0.0, autoSlow = 0.0, referenceUp = 0.0, referenceDown = 0.0;
    double consoleReduction = 0.0;      // g, dB
    double slowReference = 0.0;         // s, dB

    // "RMS Punch".
    double meanSquareCoefficient = 0.0;
    double rmsThreshold = -18.0;
    double rmsSlope = 0.75;
    double rmsKnee = 10.0;
    double meanSquareLeft = 1.0e-24, meanSquareRight = 1.0e-24;
    double rmsLevel = -240.0;
    double rmsReduction = 0.0;

    std::array<std::array<Cell, 2>, 2> cells {};

    // Side chain.
    double sidechainCoefficient = 0.0;
    double sidechainLowLeft = 0.0, sidechainLowRight = 0.0;

    // Glides and followers.
    double lawBlend = 0.0, lawTarget = 0.0;
    double cellBlend = 1.0, cellTarget = 1.0;
    double blendStep = 0.0;
    double feedthroughCoefficient = 0.0;
    double feedthroughFollower = 0.0;
    double lastReduction = 0.0;
    bool initialised = false;

    Oversampler oversampler;
    LinearRamp calibration { 1.0f };            // 50 ms at the oversampled rate
    LinearRamp makeUp { 1.0f };                 // 50 ms at the host rate
    LatencyPad outputPad;
    float meter = 0.0f;
};

static_assert (EngineContract<VcaEngine>);
} // namespace jx::strip
