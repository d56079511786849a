/*
 * Turns voiced settings into biquad coefficients for the six slots. `designAllSections` picks a
 * design function for each slot in use; these hold frequency, Q and gain to workable ranges,
 * compute unnormalised coefficients and pass them to `makeBiquad`, which divides by a0. Slots left
 * alone have no sections and pass the signal. The functions keep no state, so equal settings and
 * rate give equal designs, and `magnitudeAt` reads a response back from the coefficients.
 */
#include "plugins/vz/dsp/SectionDesign.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::vz
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr double butterworthQ = 0.7071067811865476;

double finiteOr (double value, double fallback) noexcept { return std::isfinite (value) ? value : fallback; }

struct Angle
{
    double c, s;
};

Angle angleOf (double frequency, double rate) noexcept
{
    const double w = 2.0 * pi * clampFrequency (frequency, rate) / rate;
    return { std::cos (w), std::sin (w) };
}

double sectionQ (double q, double fallback) noexcept { return std::clamp (finiteOr (q, fallback), 0.05, 30.0); }
double sectionGain (double gainDb) noexcept { return std::clamp (finiteOr (gainDb, 0.0), -36.0, 36.0); }
} // namespace

double clampFrequency (double frequency, double rate) noexcept
{
    // NaN would pass through the min and max below, so it is caught first. They replace
    // std::clamp, whose bounds would be out of order at a very low rate.
    if (! std::isfinite (frequency))
        return 1000.0;
    return std::max (std::min (frequency, 0.475 * rate), 5.0);
}

int snapSlope (int s) noexcept
{
    s = std::clamp (s, 0, 48);   // far values snap to the ends, without overflowing the distances
    int best = 6;
    for (int candidate : { 12, 18, 24 })
        if (std::abs (s - candidate) < std::abs (s - best))
            best = candidate;
    return best;
}

double shelfSlopeFor (int model, double q) noexcept
{
    switch (model)
    {
        case 1:  return 1.0;
        case 2:  return 1.55;
        case 3:  return 0.85;
        case 4:  return 0.72;
        // Q 0.7071 gives slope 1, and the 1.8 ceiling is reached at a Q of about 1.27.
        default: return std::clamp (q / butterworthQ, 0.1, 1.8);
    }
}

Biquad makeBiquad (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    if (! std::isfinite (a0) || std::abs (a0) < 1.0e-20)
        return {};
    const Biquad set { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
    for (double v : { set.b0, set.b1, set.b2, set.a1, set.a2 })
        if (! std::isfinite (v))
            return {};
    return set;
}

Biquad designFirstOrder (BandType type, double frequency, double rate) noexcept
{
    // The tangent makes up for the bilinear transform's frequency warping, so the corner lands
    // where asked. At a quarter of the rate d = 1, e = 0.5 and a1 = 0: the low-pass is then the
    // mean of two neighbouring samples.
    const double d = std::tan (pi * clampFrequency (frequency, rate) / rate);
    const double e = 1.0 / (d + 1.0);
    const double a1 = (d - 1.0) * e;
    if (type == BandType::HighPass)
        return makeBiquad (e, -e, 0.0, 1.0, a1, 0.0);
    return makeBiquad (e * d, e * d, 0.0, 1.0, a1, 0.0);
}

Biquad designPassFilter (BandType type, double frequency, double q, double rate) noexcept
{
    const auto [c, s] = angleOf (frequency, rate);
    const double alpha = s / (2.0 * sectionQ (q, butterworthQ));
    if (type == BandType::HighPass)
        return makeBiquad ((1.0 + c) / 2.0, -(1.0 + c), (1.0 + c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
    return makeBiquad ((1.0 - c) / 2.0, 1.0 - c, (1.0 - c) / 2.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

Biquad designBell (double frequency, double gainDb, double q, double rate) noexcept
{
    const auto [c, s] = angleOf (frequency, rate);
    // At the centre the bell's gain is A * A, hence the 40: 12 dB gives A = 1.995 and a gain of
    // 3.98. At 0 dB, A = 1 makes numerator and denominator equal, so the input passes unchanged.
    const double A = std::pow (10.0, sectionGain (gainDb) / 40.0);
    const double alpha = s / (2.0 * sectionQ (q, 1.0));
    return makeBiquad (1.0 + alpha * A, -2.0 * c, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * c, 1.0 - alpha / A);
}

Biquad designShelf (BandType type, double frequency, double gainDb, double shelfSlope, double rate) noexcept
{
    const auto [c, s] = angleOf (frequency, rate);
    const double A = std::pow (10.0, sectionGain (gainDb) / 40.0);
    const double S = std::clamp (finiteOr (shelfSlope, 1.0), 0.1, 1.8);
    // With S above 1 the sum shrinks as the gain grows. At 24 dB, the most that voicing lets
    // through, and S = 1.8 it is 4.23 * -0.444 + 2, about 0.12; for larger gains the max keeps the
    // root real.
    const double alpha = (s / 2.0) * std::sqrt (std::max ((A + 1.0 / A) * (1.0 / S - 1.0) + 2.0, 0.0));
    const double k = 2.0 * std::sqrt (A) * alpha;

    if (type == BandType::LowShelf)
        return makeBiquad (A * ((A + 1.0) - (A - 1.0) * c + k), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                           A * ((A + 1.0) - (A - 1.0) * c - k), (A + 1.0) + (A - 1.0) * c + k,
                           -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - k);

    return makeBiquad (A * ((A + 1.0) + (A - 1.0) * c + k), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                       A * ((A + 1.0) + (A - 1.0) * c - k), (A + 1.0) - (A - 1.0) * c + k,
                       2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - k);
}

Biquad designNotch (double frequency, double q, double rate) noexcept
{
    const auto [c, s] = angleOf (frequency, rate);
    const double alpha = s / (2.0 * sectionQ (q, 1.0));
    return makeBiquad (1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

Biquad designBandPass (double frequency, double q, double rate) noexcept
{
    const auto [c, s] = angleOf (frequency, rate);
    const double alpha = s / (2.0 * sectionQ (q, 1.0));
    // The peak gain is 1 at the centre whatever the Q, so a detector using this reads the band's
    // level directly.
    return makeBiquad (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * c, 1.0 - alpha);
}

SectionDesign designPassCascade (BandType type, double frequency, int slope, double rate) noexcept
{
    SectionDesign d;
    d.type = type;
    // The snapped slope is 6, 12, 18 or 24, so the quotient is 1 to 4 and the default case is 24
    // dB.
    switch (snapSlope (slope) / 6)
    {
        case 1:
            d.sections[0] = designFirstOrder (type, frequency, rate);
            d.sectionCount = 1;
            break;
        case 2:
            d.sections[0] = designPassFilter (type, frequency, butterworthQ, rate);
            d.sectionCount = 1;
            break;
        case 3:
            d.sections[0] = designFirstOrder (type, frequency, rate);
            // Q 1 beside the first-order section makes a third-order Butterworth response.
            d.sections[1] = designPassFilter (type, frequency, 1.0, rate);
            d.sectionCount = 2;
            break;
        default:
            // The two Qs multiply to 0.7071, so the pair is 3 dB down at the corner, as one
            // Butterworth section is.
            d.sections[0] = designPassFilter (type, frequency, 0.541196100146197, rate);
            d.sections[1] = designPassFilter (type, frequency, 1.306562964876377, rate);
            d.sectionCount = 2;
            break;
    }
    return d;
}

SlotDesigns designAllSections (const VersatileEqSettings& v, double rate) noexcept
{
    SlotDesigns designs {};
    if (! v.eqIn)
        return designs;

    // Listening replaces the whole chain with one band-pass in the chosen band's slot, even if
    // that band is off. The early return leaves the other slots empty.
    if (v.listen >= 1 && v.listen <= 4)
    {
        const auto& band = v.bands[(size_t) (v.listen - 1)];
        auto& d = designs[(size_t) v.listen];
        d.sections[0] = designBandPass (band.frequency, std::clamp ((double) band.q, 0.5, 8.0), rate);
        d.sectionCount = 1;
        d.type = BandType::Bell;
        return designs;
    }

    if (v.highPass.on)
        designs[0] = designPassCascade (BandType::HighPass, v.highPass.frequency, v.highPass.slope, rate);

    for (int i = 0; i < 4; ++i)
    {
        const auto& band = v.bands[(size_t) i];
        auto& d = designs[(size_t) i + 1];
        d.type = band.type;
        if (! band.on || band.type == BandType::None)
            continue;

        // A dynamic band is designed flat, at 0 dB; the engine's `updateDynamicBands` then moves
        // it towards the set gain as the level rises.
        const double gain = band.dynamic ? 0.0 : band.gain;
        switch (band.type)
        {
            case BandType::LowShelf:
            case BandType::HighShelf:
                d.sections[0] = designShelf (band.type, band.frequency, gain, shelfSlopeFor (v.model, band.q), rate);
                break;
            case BandType::Bell:
                d.sections[0] = designBell (band.frequency, gain, band.q, rate);
                break;
            case BandType::Notch:
                d.sections[0] = designNotch (band.frequency, band.q, rate);
                break;
            default:
                d.type = BandType::None;
                // Goes on to the next band, past the line that sets the count, so the slot keeps 0
                // sections.
                continue;
        }
        d.sectionCount = 1;
    }

    if (v.lowPass.on)
        designs[5] = designPassCascade (BandType::LowPass, v.lowPass.frequency, v.lowPass.slope, rate);

    return designs;
}

double Biquad::magnitudeAt (double w) const noexcept
{
    const double c1 = std::cos (w), s1 = std::sin (w), c2 = std::cos (2.0 * w), s2 = std::sin (2.0 * w);
    // The imaginary parts' common minus sign is left out, as it does not change the magnitude.
    const double num = std::hypot (b0 + b1 * c1 + b2 * c2, b1 * s1 + b2 * s2);
    const double den = std::hypot (1.0 + a1 * c1 + a2 * c2, a1 * s1 + a2 * s2);
    return num / std::max (den, 1.0e-30);
}

double SectionDesign::magnitudeAt (double frequency, double rate) const noexcept
{
    if (sectionCount <= 0)
        return 1.0;
    const double f = std::clamp (frequency, 0.0, 0.499999 * rate);
    const double w = 2.0 * pi * f / rate;
    double m = 1.0;
    // The min keeps the index inside the two-section array whatever the count says.
    for (int k = 0; k < std::min (sectionCount, 2); ++k)
        m *= sections[(size_t) k].magnitudeAt (w);
    return m;
}
} // namespace jx::vz
