#pragma once

#include "plugins/kiv/dsp/ControlRamp.h"
#include "plugins/kiv/dsp/PassiveEqChannel.h"
#include "plugins/kiv/dsp/PassiveEqSettings.h"
#include "shell/dsp/SlopeDeclick.h"

#include <array>
#include <cstdint>

namespace jx::kiv
{
/**
    One program-EQ unit for up to two channels. Pots glide on ramps applied every 16 samples;
    a structural change (selectors, unit, termination, feedback, switches) builds the new
    circuit in a second, complete copy of the state and crossfades to it over 40 ms, with the
    output continuing along its slope when a crossfade restarts. Large (about a megabyte of
    state would not fit a stack): hold it by value in a heap object or on the heap.
*/
class PassiveEqEngine
{
public:
    static constexpr int rampCount = 9;
    static constexpr int tickLength = 16;
    static constexpr double fadeSeconds = 0.04;
    static constexpr double declickSeconds = 0.005;

    PassiveEqEngine();

    /** Before the first process and whenever the rate changes; the next setParameters applies
        its settings at once. Not for the audio thread's blocks. */
    void prepare (double sampleRate);

    /** Back to rest at the prepared rate: circuits cleared, no crossfade, and the next
        setParameters applies its settings at once (as after prepare). */
    void reset() noexcept;

    /** Once a block, before its samples; leaves `s` normalised. */
    void setParameters (PassiveEqSettings& s) noexcept;

    /** One sample frame in place; with one channel `right` is left alone. */
    void process (double& left, double& right, int channelCount) noexcept;

    /** numSamples frames in place, exactly as many process calls would give; faster, since
        both channels run side by side over runs of samples. right may be null for one channel. */
    void processBlock (double* left, double* right, int numSamples, int channelCount) noexcept;

    /** processBlock for two one-channel engines, each on its own samples: exactly what two
        processBlock calls give, but while neither crossfades their circuits run side by side. */
    static void processPair (PassiveEqEngine& a, PassiveEqEngine& b, double* first, double* second, int numSamples) noexcept;

    [[nodiscard]] double filterSaturation() const noexcept;
    [[nodiscard]] double ironSaturation() const noexcept;

    /** The owner writes each channel's supply gain here before a block. */
    void setSupply (double gain) noexcept;

    [[nodiscard]] PassiveEqChannel& channel (int instance, int index) noexcept { return channels[(size_t) instance][(size_t) index]; }
    [[nodiscard]] bool isCrossfading() const noexcept { return crossfading; }
    [[nodiscard]] int audibleInstance() const noexcept { return fromInstance; }
    [[nodiscard]] int crossfadeSamples() const noexcept { return crossfadeLength; }
    [[nodiscard]] const ControlRamp& ramp (int index) const noexcept { return ramps[(size_t) index]; }
    [[nodiscard]] const PassiveEqSettings& settingsOf (int instance) const noexcept { return instanceSettings[(size_t) instance]; }

private:
    enum Ramp { lowBoost, lowAtten, highBoost, bandwidth, highAtten, midLowPeak, midDip, midHighPeak, core };

    void restart() noexcept;
    void applyStructure (const PassiveEqSettings& s, int instance) noexcept;
    void applyControls (int instance) noexcept;
    void holdRebuilds (int instance, bool hold) noexcept;
    void tickRamps() noexcept;
    using RunSamples = double[2][PassiveEqChannel::maxRun];
    void processRun (double* const* samples, int start, int length, int channels) noexcept;
    static void loadRun (const double* const* samples, int start, int length, int channels, RunSamples& x) noexcept;
    void runInstance (int instance, const RunSamples& x, RunSamples& out, int from, int count, int channels, int onlyChannel) noexcept;
    void finishRun (double* const* samples, int start, int length, int channels, const RunSamples& x, RunSamples& y,
                    RunSamples& faded) noexcept;
    void startCrossfade (const PassiveEqSettings& s) noexcept;
    [[nodiscard]] static std::array<double, rampCount> rampValues (const PassiveEqSettings& s) noexcept;

    std::array<std::array<PassiveEqChannel, 2>, 2> channels;
    std::array<PassiveEqSettings, 2> instanceSettings {};
    std::array<ControlRamp, rampCount> ramps {};
    PassiveEqSettings lastSettings {};
    std::array<SlopeDeclick, 2> declick {};
    double sampleRate = 48000.0;
    double declickCoeff = 0.0;
    std::int32_t fromInstance = 0, toInstance = 1;
    std::int32_t crossfadeLength = 1920, crossfadePosition = 1920, rampLength = 1920;
    std::int32_t tickCounter = 0;
    bool prepared = false, initialised = false, crossfading = false, restarted = false;
};
} // namespace jx::kiv
