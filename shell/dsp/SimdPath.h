#pragma once

namespace jx
{
/** The instruction sets the vector kernels are built for; the widest one the processor runs is
    chosen at run time, so one binary runs on any x86-64. */
enum class SimdPath
{
    baseline,   // SSE2 (every x86-64); generic vectors elsewhere
    avx2
};

/** The widest path this processor runs. */
SimdPath widestSimdPath() noexcept;

/** Whether this processor runs `path`. */
bool runsSimdPath (SimdPath path) noexcept;
} // namespace jx

#if defined(__x86_64__) || defined(__i386__)
#define JX_SIMD_AVX2 1
#else
#define JX_SIMD_AVX2 0
#endif
