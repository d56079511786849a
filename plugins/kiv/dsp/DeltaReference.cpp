#include "DeltaReference.h"

#include <algorithm>

namespace jx::kiv
{
namespace
{
using Cascade = DeltaReference::Cascade;
constexpr int laneCount = Cascade::laneCount;

#if defined(__GNUC__) || defined(__clang__)
#define JX_KIV_LANE_VECTORS 1
// The four lanes side by side: each lane gets the scalar arithmetic, operation by operation (no
// fused multiply-adds on either path), so every lane gives the bits it gives alone.
using Lanes = double __attribute__ ((vector_size (laneCount * sizeof (double))));

// x in place (by reference: a vector argument would change the calling convention between paths).
[[gnu::always_inline]] inline void runLanes (Cascade& c, Lanes& x) noexcept
{
    for (int k = 0; k < Cascade::sections; ++k)
    {
        Lanes s1, s2;
        __builtin_memcpy (&s1, c.s1[k], sizeof (Lanes));
        __builtin_memcpy (&s2, c.s2[k], sizeof (Lanes));
        const Lanes y = c.b0[k] * x + s1;
        s1 = c.b1[k] * x - c.a1[k] * y + s2;
        s2 = c.b2[k] * x - c.a2[k] * y;
        __builtin_memcpy (c.s1[k], &s1, sizeof (Lanes));
        __builtin_memcpy (c.s2[k], &s2, sizeof (Lanes));
        x = y;
    }
}

// Samples t = 0..count-1 through the program sections beside sample t - 1 through the mid
// sections, which take what the program sections gave one step before (carried in `program`):
// four independent lanes, one instruction each. midLeft[t] and midRight[t] are the references
// of sample t - 1.
[[gnu::always_inline]] inline void runPipeline (Cascade& up, Cascade& down, const float* left, const float* right,
                                                int count, double* program, double* midLeft, double* midRight) noexcept
{
    double p0 = program[0], p1 = program[1];
    for (int t = 0; t < count; ++t)
    {
        const Lanes v { (double) left[t], (double) right[t], p0, p1 };
        Lanes u = 2.0 * v;
        runLanes (up, u);
        runLanes (down, u);   // every second output is dropped
        Lanes w {};
        runLanes (up, w);
        runLanes (down, w);
        p0 = w[0];
        p1 = w[1];
        midLeft[t] = w[2];
        midRight[t] = w[3];
    }
    program[0] = p0;
    program[1] = p1;
}

void runPipelineBaseline (Cascade& up, Cascade& down, const float* left, const float* right, int count, double* program,
                          double* midLeft, double* midRight) noexcept
{
    runPipeline (up, down, left, right, count, program, midLeft, midRight);
}

#if JX_SIMD_AVX2
[[gnu::target ("avx2")]] void runPipelineAvx2 (Cascade& up, Cascade& down, const float* left, const float* right, int count,
                                               double* program, double* midLeft, double* midRight) noexcept
{
    runPipeline (up, down, left, right, count, program, midLeft, midRight);
}
#endif
#else
#define JX_KIV_LANE_VECTORS 0
#endif
} // namespace

void DeltaReference::prepare (double sampleRate, double fadeSeconds) noexcept
{
    AntiAliasStage design;
    design.prepare (sampleRate);
    up.setCoefficients (design.up);
    down.setCoefficients (design.down);
    up.clear();
    down.clear();
    simdPath = widestSimdPath();

    filteredShare.reset (sampleRate, fadeSeconds);
    filteredShare.setCurrentAndTargetValue (1.0);
    recent = {};
    recentEnd = 0;
    skipped = 0;
}

void DeltaReference::setSimdPath (SimdPath path) noexcept
{
    simdPath = runsSimdPath (path) ? path : SimdPath::baseline;
}

// The engine's 2x path with a straight wire where the valve sits: zero-stuffing with gain two,
// both filters at twice the rate, every second output kept.
double DeltaReference::twiceThrough (int lane, double x) noexcept
{
    (void) down.processLane (lane, up.processLane (lane, 2.0 * x));
    return down.processLane (lane, up.processLane (lane, 0.0));
}

void DeltaReference::processChannels (float* const* block, int numSamples, int numChannels, bool colourOn) noexcept
{
    const int channels = std::min (numChannels, 2);
    filteredShare.setTargetValue (colourOn ? 1.0 : 0.0);
    if (skipped > 0)
        prime (channels);

    // The filters run all the time, so they are settled when the tubes come in.
    if (channels == 2)
        return processStereo (block[0], block[1], numSamples, true);

    for (int k = 0; k < numSamples; ++k)
    {
        const double share = filteredShare.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* samples = block[ch];
            const double x = samples[k];
            const double y = twiceThrough (ch + 2, twiceThrough (ch, x));
            samples[k] = (float) (x + (y - x) * share);
        }
    }
}

void DeltaReference::skipChannels (const float* const* block, int numSamples, int numChannels, bool colourOn) noexcept
{
    const int channels = std::min (numChannels, 2);
    filteredShare.setTargetValue (colourOn ? 1.0 : 0.0);
    filteredShare.skip (std::max (0, numSamples));

    const int from = std::max (0, numSamples - primingLength);
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = block[ch];
        for (int k = from, at = recentEnd; k < numSamples; ++k, at = (at + 1) % primingLength)
            recent[(size_t) ch][(size_t) at] = x[k];
    }
    recentEnd = (recentEnd + numSamples - from) % primingLength;
    skipped = std::min (primingLength, skipped + std::max (0, numSamples));
}

// The filters through the skipped samples, oldest first: from where they stood when fewer were
// skipped than are kept (the same bits as running through), else from rest.
void DeltaReference::prime (int channels) noexcept
{
    if (skipped >= primingLength)
    {
        up.clear();
        down.clear();
    }
    std::array<std::array<float, primingLength>, 2> inOrder;
    const int first = recentEnd - skipped + primingLength;
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < skipped; ++k)
            inOrder[(size_t) ch][(size_t) k] = recent[(size_t) ch][(size_t) ((first + k) % primingLength)];

    if (channels == 2)
        processStereo (inOrder[0].data(), inOrder[1].data(), skipped, false);
    else
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < skipped; ++k)
                (void) twiceThrough (ch + 2, twiceThrough (ch, inOrder[(size_t) ch][(size_t) k]));
    skipped = 0;
}

void DeltaReference::processStereo (float* left, float* right, int n, bool blend) noexcept
{
    if (n <= 0)
        return;

    // Sample 0 through the program sections, then each sample's program sections beside the
    // previous sample's mid sections, and last the mid sections of sample n - 1.
    double program[2] = { twiceThrough (0, left[0]), twiceThrough (1, right[0]) };
    constexpr int chunk = 64;
    double midLeft[chunk], midRight[chunk];
    for (int start = 1; start < n; start += chunk)
    {
        const int count = std::min (chunk, n - start);
#if JX_KIV_LANE_VECTORS
#if JX_SIMD_AVX2
        if (simdPath == SimdPath::avx2)
            runPipelineAvx2 (up, down, left + start, right + start, count, program, midLeft, midRight);
        else
#endif
            runPipelineBaseline (up, down, left + start, right + start, count, program, midLeft, midRight);
#else
        for (int t = 0; t < count; ++t)
        {
            midLeft[t] = twiceThrough (2, program[0]);
            midRight[t] = twiceThrough (3, program[1]);
            program[0] = twiceThrough (0, left[start + t]);
            program[1] = twiceThrough (1, right[start + t]);
        }
#endif
        // Written one sample behind what the next step reads.
        for (int t = 0; t < count && blend; ++t)
        {
            const double share = filteredShare.getNextValue();
            const int k = start - 1 + t;
            const double xl = left[k], xr = right[k];
            left[k] = (float) (xl + (midLeft[t] - xl) * share);
            right[k] = (float) (xr + (midRight[t] - xr) * share);
        }
    }

    const double yl = twiceThrough (2, program[0]), yr = twiceThrough (3, program[1]);
    if (! blend)
        return;
    const double share = filteredShare.getNextValue();
    const double xl = left[n - 1], xr = right[n - 1];
    left[n - 1] = (float) (xl + (yl - xl) * share);
    right[n - 1] = (float) (xr + (yr - xr) * share);
}
} // namespace jx::kiv
