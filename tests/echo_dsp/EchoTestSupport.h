/*
 * Builds engines with plain settings, feeds them sample by sample and measures the result, all at
 * 48 kHz. An engine is configured before it is prepared. Since run only advances the engine it is
 * given, successive calls continue one stream, with the earlier tail still in it.
 */
#pragma once

#include "plugins/echo/dsp/EchoEngine.h"

#include <cmath>
#include <memory>
#include <vector>

namespace jx::echo::test
{
constexpr double rate = 48000.0;

/** Settings without the tape's irregularities, so delays and levels are plain to measure. */
inline EchoSettings steadySettings (int mode = 3)
{
    EchoSettings s;
    s.mode = mode;
    s.wowWear = 0.0;
    s.intensity = 0.0;
    s.echoVolume = 1.0;
    s.reverbVolume = 0.0;
    return s;
}

inline std::unique_ptr<EchoEngine> preparedEngine (const EchoSettings& settings)
{
    auto engine = std::make_unique<EchoEngine>();
    engine->configure (settings);
    engine->prepare (rate, 512, 2);
    return engine;
}

/** The left wet output for a mono program fed to both lanes. */
inline std::vector<double> run (EchoEngine& engine, const std::vector<double>& input)
{
    std::vector<double> out (input.size());
    for (size_t i = 0; i < input.size(); ++i)
        out[i] = engine.processSample (input[i], input[i]).left;
    return out;
}

inline std::vector<double> impulse (int length)
{
    std::vector<double> x ((size_t) length, 0.0);
    x[0] = 1.0;
    return x;
}

// Of equal peaks the earliest wins, as the comparison is strict. With from at or past the end,
// from itself comes back, which is then no valid index.
inline size_t peakIndex (const std::vector<double>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

// The range is half open and must not be empty, or zero would be divided by zero.
inline double rms (const std::vector<double>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += x[i] * x[i];
    return std::sqrt (sum / (double) (to - from));
}
} // namespace jx::echo::test
