#pragma once

#include "plugins/vz/dsp/LineStage.h"
#include "plugins/vz/dsp/SectionDesign.h"
#include "plugins/vz/dsp/VersatileEqSettings.h"
#include "shell/dsp/SimdPath.h"
#include "shell/dsp/SlopeDeclick.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace jx::vz
{
/** One running second-order section whose coefficients glide towards a target. */
struct RampedSection
{
    Biquad current, target, step;
    double z1 = 0.0, z2 = 0.0;
    std::int32_t stepsLeft = 0;

    [[nodiscard]] double process (double x) noexcept
    {
        if (stepsLeft > 0)
        {
            if (--stepsLeft == 0)
                current = target;
            else
                current = { current.b0 + step.b0, current.b1 + step.b1, current.b2 + step.b2, current.a1 + step.a1,
                            current.a2 + step.a2 };
        }
        const double y = current.b0 * x + z1;
        const double n1 = current.b1 * x - current.a1 * y + z2;
        const double n2 = current.b2 * x - current.a2 * y;
        z1 = std::abs (n1) < 1.0e-30 ? 0.0 : n1;
        z2 = std::abs (n2) < 1.0e-30 ? 0.0 : n2;
        return y;
    }

    /** Glides to `to` over n samples (at once for n <= 0); the state is left alone. */
    void glideTo (const Biquad& to, int n) noexcept;
};

struct FilterSlot
{
    std::array<RampedSection, 2> sections {};
    std::int32_t sectionCount = 0;
    BandType type = BandType::None;
};

/** The level detector of one band: its band-pass and a peak envelope. */
struct BandDetector
{
    Biquad bandPass;
    double z1 = 0.0, z2 = 0.0;
    double envelope = 0.0;
};

/** A value that glides linearly over the engine's ramp length. */
struct ControlGlide
{
    double current = 0.0, target = 0.0, step = 0.0;
};

/** One complete running state of the engine; plain, so a crossfade copies it wholesale. */
struct VersatileEqInstance
{
    std::array<FilterSlot, slotCount> slots {};
    LineStage line;
    std::array<BandDetector, 4> detectors {};
    std::array<float, 4> dynamicGain {};   // dB
    std::int32_t detectorCounter = 0;
    VersatileEqSettings settings;
    bool secondUnit = false;
    ControlGlide drive { 0.5, 0.5, 0.0 }, supply { 1.0, 1.0, 0.0 };
    std::int32_t rampStepsLeft = 0;
    double rate = 48000.0;
    double attack = 0.0, release = 0.0;

    // Derived from the settings whenever they change.
    bool lineActive = false;
    double scatter = 0.0;
    std::uint32_t dynamicBands = 0;   // bit i: band i takes part in the dynamics
};

/**
    The signal engine of one audio channel of the versatile EQ: high-pass, four bands and
    low-pass as gliding second-order sections, bands that can follow their own level, and a
    line stage with each model's colour. Continuous changes glide over 10 ms; structural ones
    (model, switches, slopes, shapes, listen, unit, line stage on or off) crossfade between two
    complete states over 30 ms, and a crossfade restarted mid-way continues the output's slope.
    Framework-free and allocation-free; one thread at a time.
*/
class VersatileEqEngine
{
public:
    /** What the owner shows, smoothed over 20 ms. */
    struct Meters
    {
        float colour = 0.0f;                // line-stage activity 0..1
        float level = 0.0f;                 // output level 0..1
        float sag = 0.0f;                   // headroom lost to the supply 0..1
        std::array<float, 4> dynamic {};    // each band's dynamic gain, dB
    };

    VersatileEqEngine() noexcept;

    /** Sets the rate (non-finite: 48 kHz; held within 8..768 kHz) and designs the requested
        settings cleanly into both states. Returns the latency: none. The engine serves one
        channel; maxBlock and channels are for the shared engine shape. */
    int prepare (double sampleRate, int maxBlock = 0, int channels = 1) noexcept;

    /** Back to the clean prepared state with the applied settings. */
    void reset() noexcept;

    /** Takes a bank of settings: voiced, then glided or crossfaded to when anything changed.
        Before prepare it is only recorded. */
    void configure (const VersatileEqSettings& settings) noexcept;

    /** One sample of the channel: crossfade, non-finite guard and meters included. x must be
        finite (owners replace a broken input by 0). */
    [[nodiscard]] double process (double x) noexcept;

    /** The channel's samples in place, as per-sample process calls would give. */
    void process (double* samples, int numSamples) noexcept;

    /** Two engines (a pair's channels) over a block, each channel's samples in place as its own
        process would give them, bit for bit; their line stages run side by side in vector lanes.
        second may be null (then first alone, its crossfading states side by side). */
    static void processTogether (VersatileEqEngine& first, VersatileEqEngine* second, double* firstSamples,
                                 double* secondSamples, int numSamples) noexcept;

    /** The engine's shape for its owners: channels[0] is the engine's channel, in place
        (further channels are left alone; an owner holds one engine per channel). */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    [[nodiscard]] Meters meters() const noexcept { return meterValues; }

    /** Set by the owner of the engine that serves a pair's second channel: its line stage
        drifts towards the partner unit by the pair setting. */
    void setSecondUnit (bool isSecond) noexcept;

    // Read by owners and the response curve.
    [[nodiscard]] const VersatileEqSettings& appliedSettings() const noexcept { return applied; }
    [[nodiscard]] const SlotDesigns& designs() const noexcept { return slotDesigns; }
    [[nodiscard]] double sampleRate() const noexcept { return rate; }
    [[nodiscard]] int rampSamples() const noexcept { return rampLength; }
    [[nodiscard]] int crossfadeSamples() const noexcept { return crossfadeLength; }
    [[nodiscard]] bool isCrossfading() const noexcept { return crossfading; }
    [[nodiscard]] bool isLineStageActive() const noexcept;

    /** How much of the output comes through the line stage `ahead` samples from now (0..1;
        between the two while a crossfade turns it on or off), for owners that line a dry signal
        up with the output (LineStageReference). */
    [[nodiscard]] double lineStageShare (int ahead) const noexcept;
    [[nodiscard]] const VersatileEqInstance& instance (int index) const noexcept { return instances[(size_t) index & 1]; }
    [[nodiscard]] int activeInstance() const noexcept { return active; }

    // The steps process is made of.
    static void advanceRamps (VersatileEqInstance& instance) noexcept;
    [[nodiscard]] static double processSample (VersatileEqInstance& instance, double x) noexcept;
    [[nodiscard]] static double filterSample (VersatileEqInstance& instance, double x) noexcept;
    static void updateDynamicBands (VersatileEqInstance& instance) noexcept;
    void updateMeters (double colour, double level, const std::array<float, 4>& dynamicGain) noexcept;

    static constexpr double rampSeconds = 0.01;
    static constexpr double crossfadeSeconds = 0.03;
    static constexpr double declickSeconds = 0.005;
    static constexpr int dynamicInterval = 32;

private:
    enum class Entry { clean, carried };

    void install (VersatileEqInstance& target, Entry entry) noexcept;
    void rampTo (VersatileEqInstance& target, int n) noexcept;
    void glideControls (VersatileEqInstance& target, int n) noexcept;
    void startCrossfade() noexcept;
    void clearState (VersatileEqInstance& target) noexcept;
    void prepareInstance (VersatileEqInstance& target) noexcept;

    /** What the states that play gave for one sample, by state (instance index): their
        outputs, their line stages' colour and their dynamic bands' gains after it. */
    struct StateResults
    {
        double y[2] {};
        double colour[2] {};
        const std::array<float, 4>* dynamicGain[2] {};
    };

    /** The rest of a sample once the states have run: mix, guard, declick, meters. Sets
        wasReset when the guard had to reset the engine. */
    [[nodiscard]] double finishSample (const StateResults& results, bool& wasReset) noexcept;
    [[nodiscard]] inline double finishSampleInline (const StateResults& results, bool& wasReset) noexcept;   // in its .cpp

    /** The samples in place one at a time, by process (double). */
    void processEachSample (double* samples, int numSamples) noexcept;

    VersatileEqSettings requested, applied;
    SlotDesigns slotDesigns {};
    std::array<VersatileEqInstance, 2> instances {};
    Meters meterValues {};
    SlopeDeclick declick;
    SimdPath simdPath = SimdPath::baseline;
    double rate = 48000.0;
    double meterCoefficient = 0.0;
    double declickCoefficient = 0.0;
    std::int32_t rampLength = 480, crossfadeLength = 1440, crossfadePosition = 1440;
    std::int32_t active = 0, other = 1;
    bool designed = false, crossfading = false, restarted = false;
};

/** Settings' detector band-passes (every band, whatever its switches); states stay. */
void designDetectors (VersatileEqInstance& instance) noexcept;

/** The dynamics' level detection for one input sample; redesigns every 32 detected samples. */
void detectDynamics (VersatileEqInstance& instance, double x) noexcept;
} // namespace jx::vz
