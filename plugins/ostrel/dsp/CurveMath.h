#pragma once

#include "shell/dsp/DoublePair.h"
#include "shell/dsp/FastMath.h"

#include <bit>
#include <cstdint>

namespace jx::ostrel
{
/** 10^(dB/20) by a polynomial for 2^f and the exponent bits: the gain path calls it per sample. */
[[nodiscard]] inline double fastDbToGain (double dB) noexcept
{
    double y = dB * 0.16609640474436813;   // log2(10) / 20
    // Also sends NaN to the floor, so no garbage reaches the exponent bits.
    y = y > -960.0 ? (y < 960.0 ? y : 960.0) : -960.0;

    const double whole = (double) (std::int64_t) (y + 0.5 + 1024.0) - 1024.0;   // floor (y + 0.5)
    const double f = y - whole;

    // The Taylor series of 2^f to the 7th power, in pairs (Estrin), so the terms are evaluated
    // side by side rather than one after another: this sits on the gain's feedback path.
    const double f2 = f * f;
    const double f4 = f2 * f2;
    const double p01 = 1.0 + f * 0.6931471805599453;
    const double p23 = 0.2402265069591007 + f * 0.055504108664821576;
    const double p45 = 0.009618129107628477 + f * 0.0013333558146428441;
    const double p67 = 0.00015403530393381606 + f * 0.000015252733804059838;
    const double p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67);

    const auto exponentBits = (std::uint64_t) ((std::int64_t) whole + 1023) << 52;
    return p * std::bit_cast<double> (exponentBits);
}

/** 20 log10 (gain) from the exponent bits and a short odd series for the mantissa; gains are
    floored at 1e-12 (-240 dB). */
[[nodiscard]] inline double fastGainToDb (double gain) noexcept
{
    double x = gain > 1.0e-12 ? gain : 1.0e-12;   // also catches NaN
    x = x < 1.0e300 ? x : 1.0e300;

    const auto bits = std::bit_cast<std::uint64_t> (x);
    int e = (int) ((bits >> 52) & 0x7ff) - 1023;
    double m = std::bit_cast<double> ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    if (m > 1.4142135623730951)
    {
        m *= 0.5;
        ++e;
    }

    const double t = (m - 1.0) / (m + 1.0);
    const double t2 = t * t;
    const double t4 = t2 * t2;
    const double series = (1.0 + t2 * (1.0 / 3.0)) + t4 * ((1.0 / 5.0 + t2 * (1.0 / 7.0)) + t4 * (1.0 / 9.0));
    const double log2m = 2.0 * t * series * 1.4426950408889634;
    return (log2m + (double) e) * 6.020599913279624;
}

/** Four doubles side by side: two stereo samples, one register on the wider instruction set. */
using DoubleQuad = double __attribute__ ((vector_size (32)));
using QuadMask = std::int64_t __attribute__ ((vector_size (32)));

/** The mask and bit types that go with a vector of doubles. */
template <typename Lanes> struct LaneTypes;

template <> struct LaneTypes<DoublePair>
{
    using Mask = PairMask;
    using Bits = std::uint64_t __attribute__ ((vector_size (16)));
};

template <> struct LaneTypes<DoubleQuad>
{
    using Mask = QuadMask;
    using Bits = std::uint64_t __attribute__ ((vector_size (32)));
};

/** fastDbToGain on each lane, bit for bit the scalar result. */
template <typename Lanes>
[[nodiscard]] inline Lanes fastDbToGainLanes (Lanes dB) noexcept
{
    using namespace fast_math_detail;
    using Mask = typename LaneTypes<Lanes>::Mask;
    const Lanes zero {};

    Lanes y = dB * 0.16609640474436813;
    y = y > -960.0 ? (y < 960.0 ? y : zero + 960.0) : zero - 960.0;

    // The scalar truncation of a positive number, done as a floor of the nearest integer.
    const Lanes shifted = y + 0.5 + 1024.0;
    Lanes rounded = (shifted + roundingMagic) - roundingMagic;
    rounded = rounded > shifted ? rounded - 1.0 : rounded;
    const Lanes whole = rounded - 1024.0;
    const Lanes f = y - whole;

    const Lanes f2 = f * f;
    const Lanes f4 = f2 * f2;
    const Lanes p01 = 1.0 + f * 0.6931471805599453;
    const Lanes p23 = 0.2402265069591007 + f * 0.055504108664821576;
    const Lanes p45 = 0.009618129107628477 + f * 0.0013333558146428441;
    const Lanes p67 = 0.00015403530393381606 + f * 0.000015252733804059838;
    const Lanes p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67);

    const Mask wholeBits = (Mask) (whole + roundingMagic) - roundingMagicBits;
    return p * (Lanes) ((wholeBits + 1023) << 52);
}

/** fastGainToDb on each lane, bit for bit the scalar result. */
template <typename Lanes>
[[nodiscard]] inline Lanes fastGainToDbLanes (Lanes gain) noexcept
{
    using namespace fast_math_detail;
    using Mask = typename LaneTypes<Lanes>::Mask;
    using Bits = typename LaneTypes<Lanes>::Bits;
    const Lanes zero {};

    Lanes x = gain > 1.0e-12 ? gain : zero + 1.0e-12;
    x = x < 1.0e300 ? x : zero + 1.0e300;

    const Bits bits = (Bits) x;
    const Mask exponent = (Mask) ((bits >> 52) & 0x7ff) - 1023;
    Lanes e = (Lanes) (exponent + roundingMagicBits) - roundingMagic;
    Lanes m = (Lanes) ((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);

    const Mask high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    e = high ? e + 1.0 : e;

    const Lanes t = (m - 1.0) / (m + 1.0);
    const Lanes t2 = t * t;
    const Lanes t4 = t2 * t2;
    const Lanes series = (1.0 + t2 * (1.0 / 3.0)) + t4 * ((1.0 / 5.0 + t2 * (1.0 / 7.0)) + t4 * (1.0 / 9.0));
    const Lanes log2m = 2.0 * t * series * 1.4426950408889634;
    return (log2m + e) * 6.020599913279624;
}

[[nodiscard]] inline DoublePair fastDbToGainPair (DoublePair dB) noexcept { return fastDbToGainLanes (dB); }
[[nodiscard]] inline DoublePair fastGainToDbPair (DoublePair gain) noexcept { return fastGainToDbLanes (gain); }
} // namespace jx::ostrel
