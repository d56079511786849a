#pragma once

#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace jx::qf::law
{
// Shared by the channel's scalar and paired forms, which must agree bit for bit.
constexpr double stressDecay = 0.9995;
constexpr double makeupDb = 15.0;
constexpr double smootherSnap = 1.0e-7;

constexpr double decibelsPerOctave = 6.020599913279624;        // 20 log10 2
constexpr double octavesPerDecibel = 0.16609640474436813;      // log2 (10) / 20

inline double gainOf (double db) noexcept { return std::pow (10.0, db / 20.0); }

constexpr double octavesOfSixty = 5.906890595608519;           // log2 60

/** The generator's drive for a Harmonics amount, 60^amount (0..1): the fast exponential, as
    the drive is recomputed every sample while Harmonics glides. */
inline double harmonicDrive (double amount) noexcept { return fastExp2 (std::clamp (amount, 0.0, 1.0) * octavesOfSixty); }
} // namespace jx::qf::law
