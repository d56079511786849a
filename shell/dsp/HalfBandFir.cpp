/*
 * Resamples by two through symmetric FIR taps, working in chunks of at most maximumSamples. up()
 * and down() append a chunk behind the past kept in the channel's histories, run the kernel that
 * the SIMD path selects, then slide the newest samples to the front for the next chunk. The
 * kernels share pairSums for the even phase and differ in how they treat the centre tap. prepare()
 * has to run first, because it splits the taps, sizes the histories and picks the path.
 */
#include "HalfBandFir.h"

#include <algorithm>
#include <cstring>

// This file is built without floating-point contraction: a fused multiply-add would round
// differently from the direct form the outputs must match.

namespace jx
{
namespace
{
// Vector types spelled out per width: the compiler drops a vector attribute on an alias template.
template <int lanes> struct Lanes;
template <> struct Lanes<4>
{
    typedef float Float __attribute__ ((vector_size (16)));
    typedef int Int __attribute__ ((vector_size (16)));
};
template <> struct Lanes<8>
{
    typedef float Float __attribute__ ((vector_size (32)));
    typedef int Int __attribute__ ((vector_size (32)));
};

template <int lanes>
using Vec = typename Lanes<lanes>::Float;

// GCC's shuffle takes its indices as an integer vector with as many lanes, of the same size, as
// the data it moves.
template <int lanes>
using LaneIndex = typename Lanes<lanes>::Int;

// Outputs [first, first + blocks × lanes) of one phase: blocks independent sums in flight, each
// lane adding the tap pairs in the direct form's order, from +0.
template <int lanes, int blocks>
[[gnu::always_inline]] inline void pairSums (const float* history, const float* taps, int numTaps,
                                             int halfOrder, int first, Vec<lanes> (&sums)[blocks]) noexcept
{
    using V = Vec<lanes>;

    // Starting from +0 matters for the sign of zero: a first product of -0 added to +0 gives +0,
    // as it does in the scalar sums that start at 0.0f.
    for (auto& sum : sums)
        sum = V {};

    // Taps form the outer loop, so each lane adds its pairs outermost first, while the blocks
    // advance side by side without waiting for one another's additions.
    for (int j = 0; j < numTaps; ++j)
    {
        V tap;
        for (int lane = 0; lane < lanes; ++lane)
            tap[lane] = taps[j];

        // The two pointers close in on the centre from the oldest and the newest sample. With 7
        // taps halfOrder is 3, so output 0 adds history[0] + history[3] for j = 0, then history[1]
        // + history[2] for j = 1; history[3] is the chunk's first new sample.
        const float* outer = history + first + j;
        const float* inner = history + first + halfOrder - j;

#pragma GCC unroll 8
        for (int b = 0; b < blocks; ++b)
        {
            // memcpy makes the loads valid at any address; these pointers move by one float per
            // tap, so they can't stay aligned to a vector.
            V a, c;
            std::memcpy (&a, outer + b * lanes, sizeof (V));
            std::memcpy (&c, inner + b * lanes, sizeof (V));
            sums[b] += (a + c) * tap;
        }
    }
}

template <int lanes>
[[gnu::always_inline]] inline void storeInterleaved (float* out, const Vec<lanes>& even, const Vec<lanes>& odd) noexcept
{
    using V = Vec<lanes>;
    // Indices below the lane count pick from even, the rest from odd. With four lanes, low becomes
    // even0, odd0, even1, odd1 and high becomes even2, odd2, even3, odd3.
    V low, high;
#if defined(__clang__)
    if constexpr (lanes == 4)
    {
        low = __builtin_shufflevector (even, odd, 0, 4, 1, 5);
        high = __builtin_shufflevector (even, odd, 2, 6, 3, 7);
    }
    else
    {
        low = __builtin_shufflevector (even, odd, 0, 8, 1, 9, 2, 10, 3, 11);
        high = __builtin_shufflevector (even, odd, 4, 12, 5, 13, 6, 14, 7, 15);
    }
#else
    using I = LaneIndex<lanes>;
    if constexpr (lanes == 4)
    {
        low = __builtin_shuffle (even, odd, I { 0, 4, 1, 5 });
        high = __builtin_shuffle (even, odd, I { 2, 6, 3, 7 });
    }
    else
    {
        low = __builtin_shuffle (even, odd, I { 0, 8, 1, 9, 2, 10, 3, 11 });
        high = __builtin_shuffle (even, odd, I { 4, 12, 5, 13, 6, 14, 7, 15 });
    }
#endif
    std::memcpy (out, &low, sizeof (V));
    std::memcpy (out + lanes, &high, sizeof (V));
}

// One chunk's view for the up kernels. The pointers are borrowed from the filter and its channel
// for a single call, and history must hold halfOrder + numIn samples.
struct UpArgs
{
    const float* history;       // the doubled input, after halfOrder samples of the past
    const float* taps;
    int numTaps, halfOrder;
    int centreOffset;           // where the odd phase reads the history; < 0: it reads silence
    float centre;
    float* out;
    int numIn;
};

template <int lanes, int blocks>
[[gnu::always_inline]] inline void upBlocks (const UpArgs& a, int first) noexcept
{
    using V = Vec<lanes>;
    V sums[blocks];
    pairSums<lanes, blocks> (a.history, a.taps, a.numTaps, a.halfOrder, first, sums);

    V centre;
    for (int lane = 0; lane < lanes; ++lane)
        centre[lane] = a.centre;

#pragma GCC unroll 8
    for (int b = 0; b < blocks; ++b)
    {
        V odd {};
        if (a.centreOffset >= 0)
            std::memcpy (&odd, a.history + first + b * lanes + a.centreOffset, sizeof (V));
        // Each low-rate position yields two outputs, hence the doubled offset into out.
        storeInterleaved<lanes> (a.out + 2 * (first + b * lanes), sums[b], odd * centre);
    }
}

inline void upScalar (const UpArgs& a, int i) noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < a.numTaps; ++j)
        sum += (a.history[i + j] + a.history[i + a.halfOrder - j]) * a.taps[j];

    const float odd = a.centreOffset >= 0 ? a.history[i + a.centreOffset] : 0.0f;
    a.out[2 * i] = sum;
    a.out[2 * i + 1] = odd * a.centre;
}

template <int lanes>
[[gnu::always_inline]] inline void upKernel (const UpArgs& a) noexcept
{
    constexpr int wide = 4;
    // Takes the widest step that still fits, then narrower ones, so nothing past numIn is written.
    // With 4 lanes and numIn = 23, one step covers 16 outputs, one vector covers 4 and the scalar
    // form covers the last 3.
    int i = 0;
    for (; i + wide * lanes <= a.numIn; i += wide * lanes)
        upBlocks<lanes, wide> (a, i);
    for (; i + lanes <= a.numIn; i += lanes)
        upBlocks<lanes, 1> (a, i);
    for (; i < a.numIn; ++i)
        upScalar (a, i);
}

struct DownArgs
{
    const float* evenHistory;   // the even phase, after halfOrder samples of the past
    const float* oddHistory;    // the odd phase, delayed: entry i is what output i adds
    const float* taps;
    int numTaps, halfOrder;
    float centre;
    float* out;
    int numOut;
};

template <int lanes, int blocks>
[[gnu::always_inline]] inline void downBlocks (const DownArgs& a, int first) noexcept
{
    using V = Vec<lanes>;
    V sums[blocks];
    pairSums<lanes, blocks> (a.evenHistory, a.taps, a.numTaps, a.halfOrder, first, sums);

    V centre;
    for (int lane = 0; lane < lanes; ++lane)
        centre[lane] = a.centre;

#pragma GCC unroll 8
    for (int b = 0; b < blocks; ++b)
    {
        V odd;
        std::memcpy (&odd, a.oddHistory + first + b * lanes, sizeof (V));
        // The centre product joins after all the pairs, as in downScalar; adding it earlier would
        // round differently.
        const V result = sums[b] + odd * centre;
        std::memcpy (a.out + first + b * lanes, &result, sizeof (V));
    }
}

inline void downScalar (const DownArgs& a, int i) noexcept
{
    float sum = 0.0f;
    for (int j = 0; j < a.numTaps; ++j)
        sum += (a.evenHistory[i + j] + a.evenHistory[i + a.halfOrder - j]) * a.taps[j];

    a.out[i] = sum + a.oddHistory[i] * a.centre;
}

template <int lanes>
[[gnu::always_inline]] inline void downKernel (const DownArgs& a) noexcept
{
    constexpr int wide = 4;
    int i = 0;
    for (; i + wide * lanes <= a.numOut; i += wide * lanes)
        downBlocks<lanes, wide> (a, i);
    for (; i + lanes <= a.numOut; i += lanes)
        downBlocks<lanes, 1> (a, i);
    for (; i < a.numOut; ++i)
        downScalar (a, i);
}

void upBaseline (const UpArgs& a) noexcept { upKernel<4> (a); }
void downBaseline (const DownArgs& a) noexcept { downKernel<4> (a); }

#if JX_SIMD_AVX2
// The always-inline kernels take on this function's target, which confines the 8-lane code to it.
// Call it only when path is avx2.
[[gnu::target ("avx2")]] void upAvx2 (const UpArgs& a) noexcept { upKernel<8> (a); }
[[gnu::target ("avx2")]] void downAvx2 (const DownArgs& a) noexcept { downKernel<8> (a); }
#endif

// Keeps the last `keep` samples of a history filled up to `keep + used` as its past.
void keepPast (std::vector<float>& history, int keep, int used) noexcept
{
    // Source and destination may overlap. A forward copy handles that because the destination
    // starts first: with keep = 3 and used = 2, entries 2, 3, 4 move to 0, 1, 2.
    std::copy (history.begin() + used, history.begin() + used + keep, history.begin());
}
} // namespace

//==============================================================================
HalfBandFir::Half HalfBandFir::makeHalf (std::span<const float> taps)
{
    // Only the taps up to the centre are read, so the right half must mirror the left. At least
    // one tap is needed, as the centre is read unconditionally. Seven taps give order 6, halfOrder
    // 3, the centre taps[3] and the pair taps taps[0] and taps[2].
    Half half;
    half.order = (int) taps.size() - 1;
    half.halfOrder = (int) taps.size() / 2;
    half.centre = taps[(size_t) half.halfOrder];
    for (int k = 0; k < half.halfOrder; k += 2)
        half.pairTaps.push_back (taps[(size_t) k]);
    return half;
}

void HalfBandFir::prepare (std::span<const float> upTaps, std::span<const float> downTaps,
                           int numChannels, int maximumInputSamples)
{
    upFilter = makeHalf (upTaps);
    downFilter = makeHalf (downTaps);
    // With 7 taps this is 3 / 2 + 1 = 2, so output i adds in[2 * (i - 2) + 1] = in[2 * i - 3],
    // three high-rate samples back, which is the centre's index.
    oddDelay = downFilter.halfOrder / 2 + 1;
    // At least 1, so that the chunk loops in up() and down() always advance.
    maximumSamples = std::max (1, maximumInputSamples);
    // This replaces a path forced earlier, so setSimdPath() has to come after prepare() to have
    // effect.
    path = widestSimdPath();

    channels.assign ((size_t) std::max (1, numChannels), {});
    for (auto& state : channels)
    {
        state.upHistory.resize ((size_t) (upFilter.halfOrder + maximumSamples));
        state.evenHistory.resize ((size_t) (downFilter.halfOrder + maximumSamples));
        state.oddHistory.resize ((size_t) (oddDelay + maximumSamples));
    }
    reset();
}

void HalfBandFir::reset() noexcept
{
    for (auto& state : channels)
        for (auto* history : { &state.upHistory, &state.evenHistory, &state.oddHistory })
            std::fill (history->begin(), history->end(), 0.0f);
}

void HalfBandFir::setSimdPath (SimdPath newPath) noexcept
{
    path = runsSimdPath (newPath) ? newPath : SimdPath::baseline;
}

// The channel index is not checked against the count given to prepare(). numIn may exceed
// maximumSamples; the past carried between chunks makes the split inaudible in the output.
void HalfBandFir::up (int channel, const float* in, float* out, int numIn) noexcept
{
    auto& history = channels[(size_t) channel].upHistory;
    const int past = upFilter.halfOrder;

    for (int done = 0; done < numIn;)
    {
        const int n = std::min (numIn - done, maximumSamples);
        // Doubling makes up for the level lost when every second high-rate input is taken as zero.
        // The history stores doubled samples, so the past needs no further scaling.
        for (int i = 0; i < n; ++i)
            history[(size_t) (past + i)] = 2.0f * in[done + i];

        // The odd phase is the centre tap alone; with an even half order it falls on a tap
        // position the direct form never fills, so it is silence.
        const UpArgs args { history.data(), upFilter.pairTaps.data(), (int) upFilter.pairTaps.size(),
                            past, past % 2 == 1 ? (past + 1) / 2 : -1, upFilter.centre,
                            out + 2 * done, n };
#if JX_SIMD_AVX2
        if (path == SimdPath::avx2)
            upAvx2 (args);
        else
#endif
            upBaseline (args);

        // The slide is by n, not maximumSamples, since a short chunk leaves the end of the history
        // unfilled.
        keepPast (history, past, n);
        done += n;
    }
}

void HalfBandFir::down (int channel, const float* in, float* out, int numOut) noexcept
{
    auto& state = channels[(size_t) channel];
    const int past = downFilter.halfOrder;

    for (int done = 0; done < numOut;)
    {
        const int n = std::min (numOut - done, maximumSamples);
        const float* block = in + 2 * done;
        // Splits the high-rate pairs into phases. Each phase has its own past length, so the same
        // i lands at different offsets in the two histories.
        for (int i = 0; i < n; ++i)
        {
            state.evenHistory[(size_t) (past + i)] = block[2 * i];
            state.oddHistory[(size_t) (oddDelay + i)] = block[2 * i + 1];
        }

        const DownArgs args { state.evenHistory.data(), state.oddHistory.data(), downFilter.pairTaps.data(),
                              (int) downFilter.pairTaps.size(), past, downFilter.centre, out + done, n };
#if JX_SIMD_AVX2
        if (path == SimdPath::avx2)
            downAvx2 (args);
        else
#endif
            downBaseline (args);

        // Both histories move by the same n to keep the phases in step. The chunk was copied in
        // before out was written, and outputs advance at half the input's pace, so out may be the
        // same array as in.
        keepPast (state.evenHistory, past, n);
        keepPast (state.oddHistory, oddDelay, n);
        done += n;
    }
}
} // namespace jx
