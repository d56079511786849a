#pragma once

#include "plugins/pre/dsp/PreampEngine.h"
#include "plugins/strip/dsp/LatencyPad.h"
#include "plugins/strip/dsp/PreSlotControls.h"
#include "shell/dsp/LinearRamp.h"
#include "shell/dsp/Oversampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace jx::strip
{
/**
    The channel strip's first stage: the preamp unit's circuit, twice oversampled below 88.2 kHz,
    in two complete engine sets so that a change of law, source, unit or input impedance
    crossfades over 30 ms. Each law's own through-gain is divided back out, so the gain changes
    the character and not the level. A -20 dB pad, a polarity switch and the in/out switch glide
    over 30 ms; the dry path the in/out fade uses is delayed by the stage's latency. Once faded
    out, only that delay runs; the circuit starts afresh when the stage comes back in.

    Per block: setControls, then process (in place, right may be null). Belongs to one thread;
    nothing allocates after prepare.
*/
class PreSlot
{
public:
    using Controls = PreSlotControls;

    static constexpr double fadeSeconds = 0.03;
    static constexpr double compensationSeconds = 0.05;
    static constexpr float padDb = -20.0f;

    /** Builds the engines, the oversampler and the buffers for blocks of up to maxBlock samples
        of 1 or 2 channels on the controls received so far; returns the latency. Not for the
        audio thread. */
    int prepare (double sampleRate, int maxBlock, int numChannels);

    /** A block's controls, before process. */
    void setControls (const Controls& controls) noexcept;

    /** The first min(numSamples, maxBlock) samples in place; right null is mono. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Samples the output lags the input by, whether the stage is in or out. */
    int latency() const noexcept { return latencySamples; }

    // The slot's state, for the owner's meters and tests.
    int activeSet() const noexcept { return active; }
    float crossfadePosition() const noexcept { return position; }
    int oversamplingFactor() const noexcept { return oversampler.factor(); }
    const pre::PreampEngine& engine (int set, int channel) const noexcept { return engines[(size_t) (set * 2 + channel)]; }
    float compensation (int set) const noexcept { return compensations[(size_t) set].getCurrentValue(); }

    /** The larger stress peak of the active set's engines since the last call; clears them. */
    float takeStressPeak() noexcept
    {
        auto& left = engineOf (active, 0);
        auto& right = engineOf (active, 1);
        const double peak = std::max (left.stressPeak(), right.stressPeak());
        left.clearStressPeak();
        right.clearStressPeak();
        return (float) peak;
    }

    /** The larger core magnetisation of the active set's engines, fraction of saturation (0 for
        a law without iron). */
    float fluxLevel() const noexcept
    {
        return (float) std::max (std::abs (engine (active, 0).fluxDeviation()), std::abs (engine (active, 1).fluxDeviation()));
    }

private:
    struct Identity
    {
        int law = pre::classA;
        int source = 1;
        int unit = 1;
        bool lowImpedance = false;

        bool operator== (const Identity&) const = default;
    };

    static pre::PreampConfig configOf (const Controls& c) noexcept;
    static Identity identityOf (const pre::PreampConfig& config) noexcept;

    pre::PreampEngine& engineOf (int set, int channel) noexcept { return engines[(size_t) (set * 2 + channel)]; }
    void restartSet (int set, const pre::PreampConfig& config) noexcept;
    float compensationOf (int set) const noexcept;
    void snapRamps() noexcept;
    void runSet (int set, int numSamples, bool stereo) noexcept;
    void runEngines (float* const* up, int numSamples, bool stereo) noexcept;
    void mixDry (float* const* io, const float* const* dryChannels, int numChannels, int numSamples) noexcept;

    Controls controls;
    std::array<pre::PreampEngine, 4> engines;   // set 0 left, set 0 right, set 1 left, set 1 right
    std::array<LinearRamp, 2> compensations { LinearRamp { 1.0f }, LinearRamp { 1.0f } };
    Identity identity;
    int active = 0;
    float position = 1.0f;          // of the crossfade into the active set; 1 = none running
    double crossfadeStep = 1.0;

    Oversampler oversampler;
    LinearRamp padRamp, polarity { 1.0f }, inRamp { 1.0f };

    // The dry signal, delayed to line up with the processed one.
    std::array<std::vector<float>, 2> dry;
    LatencyPad dryDelay;

    // One oversampled block: the engines' input and each set's output, per channel.
    std::array<std::vector<double>, 2> engineInput;
    std::array<std::array<std::vector<double>, 2>, 2> setOutput;

    int latencySamples = 0;
    int maximumBlock = 0;
    int channels = 2;
    double rate = 48000.0;
    bool configured = false;
    bool resting = false;           // switched out and faded: the engines stood still
};
} // namespace jx::strip
