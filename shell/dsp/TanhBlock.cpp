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

// tanhFastLanes over a block, any width; the scalar form for the rest.
template <typename V, typename Mask>
[[gnu::always_inline]] inline void tanhLanes (const double* in, double* out, int numSamples) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (double));
    int i = 0;

    for (; i + lanes <= numSamples; i += lanes)
    {
        V x;
        std::memcpy (&x, in + i, sizeof (V));
        const V y = tanhFastLanes<V, Mask> (x);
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
