#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace jx::bench
{
constexpr double hostRate = 48000.0;
constexpr int hostBlock = 512;

/** A bass tone (110 Hz) with a quieter treble one (3170 Hz) at `rate`: enough spectrum to keep
    detectors, filters and saturators busy. */
template <typename Sample>
std::vector<Sample> twoToneSignal (int samples, double rate, double bassAmplitude, double trebleAmplitude)
{
    std::vector<Sample> x ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        x[(size_t) i] = (Sample) (bassAmplitude * std::sin (2.0 * std::numbers::pi * 110.0 * i / rate)
                                  + trebleAmplitude * std::sin (2.0 * std::numbers::pi * 3170.0 * i / rate));
    return x;
}

/** As the processors run their engines: denormals flushed to zero (on this thread). */
inline void flushDenormals() noexcept
{
#if defined(__SSE__) || defined(_M_X64)
    _mm_setcsr (_mm_getcsr() | 0x8040);
#endif
}

/** Seconds of audio per second of CPU time, for `hostSamplesPerIteration` samples at 48 kHz each
    iteration. */
inline void reportRealTimeFactor (benchmark::State& state, int hostSamplesPerIteration = hostBlock)
{
    state.counters["realtime_factor"] = benchmark::Counter (hostSamplesPerIteration / hostRate,
                                                            benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace jx::bench
