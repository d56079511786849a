/*
 * Asks the processor at run time whether it can run the AVX2 kernels.
 */
#include "SimdPath.h"

namespace jx
{
bool runsSimdPath (SimdPath path) noexcept
{
    switch (path)
    {
        case SimdPath::baseline: return true;
        case SimdPath::avx2:
#if JX_SIMD_AVX2
            return __builtin_cpu_supports ("avx2");
#else
            return false;
#endif
    }
    return false;
}

SimdPath widestSimdPath() noexcept
{
    // The processor is queried on the first call; later calls reuse the answer.
    static const SimdPath widest = runsSimdPath (SimdPath::avx2) ? SimdPath::avx2 : SimdPath::baseline;
    return widest;
}
} // namespace jx
