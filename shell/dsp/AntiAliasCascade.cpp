/*
 * Computes the coefficients that the cascade's process loop runs on, and the band edges behind
 * them. prepare turns a host rate into a stop and a pass edge, the ratio of the two fixes the
 * attenuation, and design gives each section one pole pair and one zero pair. design writes
 * coefficients alone and reset clears states alone.
 */
#include "shell/dsp/AntiAliasCascade.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx
{
namespace
{
constexpr int order = 10;
constexpr double passRippleFactor = 0.023293;   // epsilon^2 of a 0.1-dB Chebyshev pass band
constexpr double deepestStopBandDb = 60.0;
} // namespace

double AntiAliasCascade::stopBandDepthDb (double stopEdge, double passEdge) noexcept
{
    // The floor keeps acosh within its domain and the depth above zero. Edges of 28 and 22 kHz
    // give r = 1.27, t near 688 and a depth of about 40 dB.
    const double r = std::max (stopEdge / passEdge, 1.01);
    const double t = std::cosh (order * std::acosh (r));   // Chebyshev polynomial of the order at r
    return std::min (10.0 * std::log10 (1.0 + passRippleFactor * t * t), deepestStopBandDb);
}

void AntiAliasCascade::design (double fs, double fStop, double fPass) noexcept
{
    const double depth = stopBandDepthDb (fStop, fPass);
    const double v = std::asinh (std::sqrt (std::pow (10.0, depth / 10.0) - 1.0));
    const double sh = std::sinh (v / order);
    const double ch = std::cosh (v / order);
    // The cap at 0.49 fs holds the tangent short of its pole at half the rate.
    const double m = std::tan (std::numbers::pi * std::min (0.49 * fs, fStop) / fs);   // prewarped stop edge

    for (int k = 0; k < sectionCount; ++k)
    {
        // The angles are 9, 27, 45, 63 and 81 degrees, so the cosine below never reaches zero.
        // This needs order to stay twice sectionCount.
        const double theta = (2 * k + 1) * std::numbers::pi / (2 * order);
        const double u = m / std::cos (theta);   // zero on the stop band
        const double sigma = -sh * std::sin (theta);
        const double omega = ch * std::cos (theta);
        const double q = sigma * sigma + omega * omega;
        const double p = m * m / q;
        // sigma is negative, so t is positive and the poles stay stable.
        const double t = -2.0 * m * sigma / q;
        const double w = 1.0 + t + p;
        const double g = p / (u * u);   // unity at DC

        auto& s = sections[(size_t) k];
        s.b0 = s.b2 = g * (u * u + 1.0) / w;
        s.b1 = g * (2.0 * u * u - 2.0) / w;
        s.a1 = (2.0 * p - 2.0) / w;
        s.a2 = (1.0 - t + p) / w;
    }
}

void AntiAliasCascade::reset() noexcept
{
    for (auto& s : sections)
        s.s1 = s.s2 = 0.0;
}

double AntiAliasStage::stopEdgeFor (double hostRate) noexcept
{
    const double r = std::clamp (hostRate, lowestRate, highestRate);
    // At 48 kHz the edge is 28 kHz, which folds to 20 kHz at the host rate. Below about 42.6 kHz
    // the 0.53 term takes over, and from 50 kHz up the edge stays at 30 kHz.
    return std::min (std::max (r - 20000.0, 0.53 * r), 30000.0);
}

double AntiAliasStage::passEdgeFor (double hostRate) noexcept
{
    return std::min (0.85 * stopEdgeFor (hostRate), 22000.0);
}

void AntiAliasStage::prepare (double hostRate, int factor) noexcept
{
    const double designRate = std::max (factor, 2);
    // NaN takes the lowest rate: std::clamp would let it through to the designs.
    rate = std::isnan (hostRate) ? lowestRate : std::clamp (hostRate, lowestRate, highestRate);
    const double fStop = stopEdgeFor (rate);
    const double fPass = passEdgeFor (rate);
    up.design (designRate * rate, fStop, fPass);
    down.design (designRate * rate, fStop, fPass);
    // design leaves the old states in place, so they are cleared here before the new coefficients
    // run.
    reset();
}

void AntiAliasStage::reset() noexcept
{
    up.reset();
    down.reset();
}
} // namespace jx
