#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace jx
{
/** The transient meters as the processor owns them and the editor reads them. The scope array
    and attackMs are plain stores made before attackSpanMs and scopeSequence are published, so a
    reader that sees scopeSequence change sees a finished capture. */
struct TransientMeters
{
    static constexpr int scopeBins = 144;

    std::atomic<float> meterSnap { 0.0f };       // dB, -6..30
    std::atomic<int32_t> hitCount { 0 };
    std::atomic<int32_t> scopeSequence { 0 };
    std::array<float, scopeBins> attackScope {};  // gain reduction, dB per bin
    std::atomic<float> attackSpanMs { 12.0f };
    float attackMs = -1.0f;                       // -1 = none measured
};

/**
    Finds transients on the left input, compares how much of their first millisecond survives
    the compressor against the body 15..25 ms later (snap), and captures the left channel's gain
    reduction around each one for the attack scope. Runs on the audio thread; allocates only in
    prepare.
*/
class TransientAnalysis
{
public:
    /** sampleRate = host rate, oversampledRate = engine rate, latencySamples = the oversampler's
        latency in whole base-rate samples. Resets the capture, not the windows. */
    void prepare (double sampleRate, double oversampledRate, int latencySamples = 0);

    /** Per base-rate sample m of the block; x = |left input| after the input gain. */
    void inputSample (int m, double x, TransientMeters& meters) noexcept;

    /** Per oversampled sample i; reduction = left gain reduction in positive dB. */
    void scopeSample (int i, double reduction, int factor, TransientMeters& meters) noexcept;

    /** The same with the reduction given as the linear gain it comes from (0 < gain <= 1):
        the logarithm is only taken for samples that end up in a capture. */
    void scopeGain (int i, double gain, int factor, TransientMeters& meters) noexcept;

    /** Once per block with the output's left channel, after downsampling and before the mix. */
    void outputBlock (const float* left, int numSamples, TransientMeters& meters) noexcept;

    [[nodiscard]] const std::vector<float>& captureBuffer() const noexcept { return capture; }
    [[nodiscard]] int preTriggerSamples() const noexcept { return preTrigger; }
    [[nodiscard]] int historyLength() const noexcept { return (int) grHistory.size(); }

private:
    /** One history sample: a reduction in dB, or the linear gain to take it from. */
    struct Reading
    {
        double value = 0.0;
        bool linear = false;
    };

    void scope (int i, Reading reading, int factor, TransientMeters& meters) noexcept;
    void captureSample (int i, Reading reading, int factor, TransientMeters& meters) noexcept;
    static float reductionOf (Reading reading) noexcept;
    void completeCapture (TransientMeters& meters) noexcept;

    double fastEnv = 0.0, slowEnv = 0.0;
    double fastCoef = 0.0, slowCoef = 0.0;
    int outCountdown = -1;
    int outIndex = -1;
    std::vector<float> capture;
    std::vector<Reading> grHistory = std::vector<Reading> (512);
    int historyIndex = 0;
    int captureIndex = -1;
    int captureStart = -1;
    int preTrigger = 0;
    int inIndex = -1;
    int hold = 0;
    double outEarly = 0.0, outLate = 0.0, inEarly = 0.0, inLate = 0.0;

    double oversampledRate = 96000.0;
    int latency = 0;
    int holdLength = 0;
    int earlyLength = 0, lateStart = 0, totalLength = 0;
};

// Per oversampled sample in the processor's loop, so the common case (only the history is fed)
// is defined here to be inlined there.
inline void TransientAnalysis::scopeSample (int i, double reduction, int factor, TransientMeters& meters) noexcept
{
    scope (i, { reduction, false }, factor, meters);
}

inline void TransientAnalysis::scopeGain (int i, double gain, int factor, TransientMeters& meters) noexcept
{
    scope (i, { gain, true }, factor, meters);
}

inline void TransientAnalysis::scope (int i, Reading reading, int factor, TransientMeters& meters) noexcept
{
    if (capture.empty())
        return;

    grHistory[(std::size_t) historyIndex] = reading;
    if (++historyIndex == (int) grHistory.size())
        historyIndex = 0;

    if (captureIndex >= 0 || captureStart >= 0)   // a capture runs or waits for its start
        captureSample (i, reading, factor, meters);
}
} // namespace jx
