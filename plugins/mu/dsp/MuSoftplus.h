#pragma once

#include "shell/dsp/DoublePair.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace jx::mu
{
namespace softplus_detail
{
// ln (1 + e^-a) on 0..40 as one degree-7 polynomial per quarter unit; beyond 40 it is below
// 5e-18, which nothing in the sidechain can feel. One segment fills one cache line.
inline constexpr int segmentsPerUnit = 4;
inline constexpr double tailEnd = 40.0;
inline constexpr int segmentCount = 160;

struct alignas (64) Segment
{
    double c[8];   // in z = a * 4 - (index + 0.5), so z lies in -0.5..0.5
};

extern const std::array<Segment, segmentCount> tailSegments;

// 0.05 ln (1 + e^(0.0075 s - 10)) for s in 0..60, in w = s / 30 - 1.
extern const std::array<double, 7> bleedCoefficients;

// 0.000375 s less the bleed above, in the same w: the diode's whole current as one polynomial.
extern const std::array<double, 7> diodeCurrentCoefficients;

inline double polynomial7 (const std::array<double, 7>& c, double s) noexcept
{
    const double w = s * (1.0 / 30.0) - 1.0;
    const double w2 = w * w;
    return (c[0] + c[1] * w) + (c[2] + c[3] * w) * w2 + ((c[4] + c[5] * w) + c[6] * w2) * (w2 * w2);
}

[[gnu::always_inline]] inline DoublePair polynomial7Pair (const std::array<double, 7>& c, DoublePair s) noexcept
{
    const DoublePair w = s * (1.0 / 30.0) - 1.0;
    const DoublePair w2 = w * w;
    return (c[0] + c[1] * w) + (c[2] + c[3] * w) * w2 + ((c[4] + c[5] * w) + c[6] * w2) * (w2 * w2);
}

inline double segmentValue (const Segment& g, double z) noexcept
{
    // Estrin's scheme: the products are independent, so the chain is three levels deep.
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double low = (g.c[0] + g.c[1] * z) + (g.c[2] + g.c[3] * z) * z2;
    const double high = (g.c[4] + g.c[5] * z) + (g.c[6] + g.c[7] * z) * z2;
    return low + high * z4;
}

[[gnu::always_inline]] inline DoublePair segmentValuePair (const Segment& a, const Segment& b, DoublePair z) noexcept
{
    const auto c = [&] (int k) { return pairOf (a.c[k], b.c[k]); };
    const DoublePair z2 = z * z;
    const DoublePair z4 = z2 * z2;
    const DoublePair low = (c (0) + c (1) * z) + (c (2) + c (3) * z) * z2;
    const DoublePair high = (c (4) + c (5) * z) + (c (6) + c (7) * z) * z2;
    return low + high * z4;
}
} // namespace softplus_detail

/** ln (1 + e^-a) for a >= 0, within 2e-14 of the exact value; NaN reads as 40 (about 0). */
inline double softplusTail (double a) noexcept
{
    using namespace softplus_detail;
    a = a < tailEnd ? (a > 0.0 ? a : 0.0) : tailEnd;
    const double p = a * segmentsPerUnit;
    const int i = (int) p < segmentCount ? (int) p : segmentCount - 1;
    return segmentValue (tailSegments[(std::size_t) i], p - ((double) i + 0.5));
}

namespace softplus_detail
{
/** The tail at p = a * segmentsPerUnit for a already in 0..tailEnd. p - 0.5 is exact from
    p = 0.5 up (and alone below), so taking it beside the index conversion gives the bits of
    p - (i + 0.5) one addition sooner. */
[[gnu::always_inline]] inline DoublePair tailAtPositionPair (DoublePair p) noexcept
{
    const DoublePair centred = p - 0.5;
    const int i0 = std::min ((int) p[0], segmentCount - 1);
    const int i1 = std::min ((int) p[1], segmentCount - 1);
    const DoublePair z = centred - pairOf ((double) i0, (double) i1);
    return segmentValuePair (tailSegments[(std::size_t) i0], tailSegments[(std::size_t) i1], z);
}

[[gnu::always_inline]] inline DoublePair heldTailPair (DoublePair a) noexcept
{
    return tailAtPositionPair (a * (double) segmentsPerUnit);
}
} // namespace softplus_detail

/** softplusTailPair (a) given a4 = 4 a, the same bit for bit (scaling by 4 is exact). */
[[gnu::always_inline]] inline DoublePair softplusTailPairOfFourfold (DoublePair a4) noexcept
{
    static_assert (softplus_detail::segmentsPerUnit == 4);
    a4 = pickLess (pickGreater (splat (0.0), a4), splat (softplus_detail::tailEnd * 4.0));   // NaN takes the upper end
    return softplus_detail::tailAtPositionPair (a4);
}

/** softplusTail on two values side by side, the same bit for bit. */
[[gnu::always_inline]] inline DoublePair softplusTailPair (DoublePair a) noexcept
{
    a = pickLess (pickGreater (splat (0.0), a), splat (softplus_detail::tailEnd));   // NaN takes the upper end
    return softplus_detail::heldTailPair (a);
}

/** ln (1 + e^h) for h held in -60..60 (NaN takes -60), within 2e-14 relative to max (1, value). */
inline double clampedSoftplus (double h) noexcept
{
    h = h > -60.0 ? (h < 60.0 ? h : 60.0) : -60.0;
    return (h > 0.0 ? h : 0.0) + softplusTail (h < 0.0 ? -h : h);
}

[[gnu::always_inline]] inline DoublePair clampedSoftplusPair (DoublePair h) noexcept
{
    // The same bits as clamping h to -60..60 first (NaN to -60), with fewer steps before the
    // tail: |h| held at the tail's end, NaN included (min takes its second operand then).
    const DoublePair linear = pickGreater (pickLess (splat (60.0), h), splat (0.0));
#if defined(__SSE2__)
    const DoublePair held = _mm_min_pd (pairAbs (h), splat (softplus_detail::tailEnd));
#else
    const DoublePair a = pairAbs (h);
    const DoublePair held = a < softplus_detail::tailEnd ? a : splat (softplus_detail::tailEnd);
#endif
    return linear + softplus_detail::heldTailPair (held);
}

/** clampedSoftplusPair (h) given h4 = 4 h, the same bit for bit: scaling by 4 is exact, so a
    caller that forms h4 directly saves the tail's own multiplication. */
[[gnu::always_inline]] inline DoublePair clampedSoftplusPairOfFourfold (DoublePair h4) noexcept
{
    static_assert (softplus_detail::segmentsPerUnit == 4);
    constexpr double heldEnd = softplus_detail::tailEnd * 4.0;
    const DoublePair linear = pickGreater (pickLess (splat (240.0), h4), splat (0.0)) * 0.25;
#if defined(__SSE2__)
    const DoublePair held = _mm_min_pd (pairAbs (h4), splat (heldEnd));
#else
    const DoublePair a = pairAbs (h4);
    const DoublePair held = a < heldEnd ? a : splat (heldEnd);
#endif
    return linear + softplus_detail::tailAtPositionPair (held);
}

namespace softplus_detail
{
/** A segment's polynomial in two parts whose sum is its value: a caller adding several
    segments' values starts on the parts that come first. */
struct SegmentParts
{
    DoublePair early, late;
};

[[gnu::always_inline]] inline SegmentParts segmentPartsPair (const Segment& a, const Segment& b, DoublePair z) noexcept
{
    const auto c = [&] (int k) { return pairOf (a.c[k], b.c[k]); };
    const DoublePair z2 = z * z;
    const DoublePair z4 = z2 * z2;
    const DoublePair low = (c (0) + c (1) * z) + (c (2) + c (3) * z) * z2;
    const DoublePair high = (c (4) + c (5) * z) + (c (6) + c (7) * z) * z2;
    return { low, high * z4 };
}

/** A position a few units in the last place below `segments`: one held to it needs no index
    clamp (its value differs from the end's by far less than the polynomial's error). */
template <int segments>
inline constexpr double lastPositionBefore = segments - segments * 0x1.0p-52;

/** The segment at position p (already held in 0..lastPositionBefore) and z within it, as in
    tailAtPositionPair. */
template <int segments>
[[gnu::always_inline]] inline SegmentParts partsAtPositionPair (const Segment* table, DoublePair p) noexcept
{
    const DoublePair centred = p - 0.5;
    const int i0 = (int) p[0];
    const int i1 = (int) p[1];
    const DoublePair z = centred - pairOf ((double) i0, (double) i1);
    return segmentPartsPair (table[i0], table[i1], z);
}

// The rectifier's tail table scaled by the rectifier's gain into the diode's argument at
// diodePositionsPerUnit positions per unit, so that the sum of the two tails needs no product.
inline constexpr int diodePositionsPerUnit = 2;
inline constexpr double rectifierToDiodePosition = 8.4 * (10.0 / 0.6) * diodePositionsPerUnit;
extern const std::array<Segment, segmentCount> rectifierTailSegments;

// The diode's current less the bleed as a function of its argument h, diodeCurrent
// (clampedSoftplus (h)), as one polynomial per half unit of h in -40..60: below -40 the
// softplus is under 5e-18 and the current constant. Position 0 is h = -40.
inline constexpr double diodeLowEnd = -40.0;
inline constexpr int diodeSegmentCount = 200;
extern const std::array<Segment, diodeSegmentCount> diodeSegments;
} // namespace softplus_detail

/** The two rectifier tails at 4 a (a >= 0, NaN taking the end), scaled into the diode's
    positions, as their parts. */
[[gnu::always_inline]] inline softplus_detail::SegmentParts rectifierTailPartsOfFourfold (DoublePair a4) noexcept
{
    using namespace softplus_detail;
    a4 = pickLess (pickGreater (splat (0.0), a4), splat (lastPositionBefore<segmentCount>));   // NaN takes the upper end
    return partsAtPositionPair<segmentCount> (rectifierTailSegments.data(), a4);
}

/** diodeCurrent (clampedSoftplus (h)) at position p = (h + 40) * 2, p already held in
    0..lastPositionBefore<diodeSegmentCount> (h = 60): one table read on the feedback loop
    instead of two functions. */
[[gnu::always_inline]] inline DoublePair diodeCurrentAtPositionPair (DoublePair p) noexcept
{
    using namespace softplus_detail;
    const auto parts = partsAtPositionPair<diodeSegmentCount> (diodeSegments.data(), p);
    return parts.early + parts.late;
}

/** The same for one value: h is clamped to -40..60 first (NaN reads -40). */
double diodeCurrentOfArgument (double h) noexcept;

/** The sidechain's constant bleed, 0.05 ln (1 + e^(0.0075 s - 10)), for a diode charge term
    s = softplus (d) in 0..60 (the softplus is clamped there). */
inline double sidechainBleed (double s) noexcept
{
    return softplus_detail::polynomial7 (softplus_detail::bleedCoefficients, s);
}

[[gnu::always_inline]] inline DoublePair sidechainBleedPair (DoublePair s) noexcept
{
    return softplus_detail::polynomial7Pair (softplus_detail::bleedCoefficients, s);
}

/** The diode's charge current less the bleed, 0.000375 s - sidechainBleed (s), for s in 0..60:
    one polynomial, so the loop waits for no subtraction after it. */
inline double diodeCurrent (double s) noexcept
{
    return softplus_detail::polynomial7 (softplus_detail::diodeCurrentCoefficients, s);
}

[[gnu::always_inline]] inline DoublePair diodeCurrentPair (DoublePair s) noexcept
{
    return softplus_detail::polynomial7Pair (softplus_detail::diodeCurrentCoefficients, s);
}
} // namespace jx::mu
