// Built without floating-point contraction, like the scalar form it must match bit for bit.
// The wide vectors only pass between inlined functions: no calling convention is involved.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "TanhBlock.h"

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/DspUtil.h"

#include <cstring>
#include <limits>

namespace jx
{
namespace
{
typedef double Double4 __attribute__ ((vector_size (32)));
typedef std::int64_t Mask4 __attribute__ ((vector_size (32)));

// tanhFastPair's lanes, any width: both forms computed, the right one picked.
template <typename V, typename Mask>
[[gnu::always_inline]] inline void tanhLanes (const double* in, double* out, int numSamples) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    constexpr auto signBit = std::numeric_limits<std::int64_t>::min();
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        V x;
        std::memcpy (&x, in + i, sizeof (V));
        const V magnitude = (V) ((Mask) x & ~signBit);
        const V x2 = x * x;
        const V series = x * (1.0 + x2 * (-1.0 / 3.0 + x2 * (2.0 / 15.0 - x2 * (17.0 / 315.0))));
        const V e = expNonPositive<V, Mask> (-2.0 * magnitude);
        const V ratio = (1.0 - e) / (1.0 + e);
        const V closed = (V) (((Mask) ratio & ~signBit) | ((Mask) x & signBit));
        const V y = magnitude < 1.0e-3 ? series : closed;
        std::memcpy (out + i, &y, sizeof (V));
    }

    for (; i < numSamples; ++i)
        out[i] = tanhFast (in[i]);
}

void tanhBaseline (const double* in, double* out, int numSamples) noexcept
{
    tanhLanes<DoublePair, PairMask> (in, out, numSamples);
}

#if JX_SIMD_AVX2
[[gnu::target ("avx2")]] void tanhAvx2 (const double* in, double* out, int numSamples) noexcept
{
    tanhLanes<Double4, Mask4> (in, out, numSamples);
}
#endif
} // namespace

void tanhFastBlock (const double* in, double* out, int numSamples, SimdPath path) noexcept
{
#if JX_SIMD_AVX2
    if (path == SimdPath::avx2 && runsSimdPath (path))
    {
        tanhAvx2 (in, out, numSamples);
        return;
    }
#endif
    tanhBaseline (in, out, numSamples);
}
} // namespace jx
