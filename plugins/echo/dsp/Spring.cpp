/*
 * Sets up one spring and turns its delay, decay and filter settings into the targets that the
 * per-sample steps in the header glide towards. `prepare` sizes the lines and rings and must run
 * before `configure`, which reads the ring sizes to place the taps. The free functions give the
 * responses of the filters in `step` as closed formulas, so the feedback gains can make up for
 * what those filters take out of each pass. `reset` also serves `write` as the way back from a
 * non-finite value.
 */
#include "Spring.h"

#include <algorithm>
#include <complex>
#include <numbers>

namespace jx::echo
{
namespace
{
constexpr double stretchHz[] { 3900.0, 4200.0, 4450.0 };
constexpr double toneHz[] { 150.0, 166.0, 183.0 };

double coefficientFor (double hz, double rate) noexcept
{
    return 1.0 - std::exp (-2.0 * std::numbers::pi * std::clamp (hz, 0.01, 0.45 * rate) / rate);
}

double lowpassGain (double k, double omega) noexcept
{
    const double a = 1.0 - k;
    return k / std::sqrt (std::max (1.0e-12, 1.0 + a * a - 2.0 * a * std::cos (omega)));
}

// Magnitude of a signal minus its own one-pole low-pass, the form `step` uses for hA and hB.
double highpassGain (double v, double omega) noexcept
{
    const double a = 1.0 - v;
    return 2.0 * a * std::abs (std::sin (omega / 2.0)) / std::sqrt (std::max (1.0e-12, 1.0 + a * a - 2.0 * a * std::cos (omega)));
}

double partialLowpassGain (double m, double mix, double omega) noexcept
{
    const auto lowpass = m / (1.0 - (1.0 - m) * std::polar (1.0, -omega));
    return std::abs ((1.0 - mix) + mix * lowpass);
}

// Each pass loses its share of 60 dB over the decay time: 0.05 s of a 2 s decay keeps 10^-0.075 =
// 0.84, and filters that pass 0.9 raise the gain to 0.93. The ceiling holds the gain below one
// however long the decay.
double decayGain (double seconds, double decaySeconds, double loopGain) noexcept
{
    return std::clamp (std::pow (10.0, -3.0 * seconds / std::max (decaySeconds, 0.05)) / std::clamp (loopGain, 0.05, 1.0),
                       0.0, 0.985);
}

// Group delay at DC of `sections` allpass sections (f + z^-k) / (1 + f z^-k).
double chainDelay (int sections, int k, double f) noexcept
{
    // With 64 sections, k = 6 and f = 0.5 this is 384 * 0.75 / 2.25 = 128 samples.
    return sections * k * (1.0 - f * f) / std::max (1.0e-8, 1.0 + 2.0 * f + f * f);
}
} // namespace

void Spring::prepare (double sampleRate, int springIndex, std::uint32_t tankSeed)
{
    rate = sampleRate;
    index = std::clamp (springIndex, 0, count - 1);

    const int lineLength = std::max (16, (int) std::ceil (0.09 * rate) + 4);
    delay1.prepare (lineLength);
    delay2.prepare (lineLength);

    // At 48 kHz the three springs get 6, 6 and 5 samples, so the stretch follows the rate.
    const int k1 = std::clamp ((int) std::lround (rate / (2.0 * stretchHz[index])), 1, 64);
    const int k2 = std::clamp ((int) std::lround (rate / 48000.0), 1, 64);
    ringA.prepare (k1);
    ringB.prepare (k1);
    ringC.prepare (k2);

    // Only the coefficient is kept, since all four taps glide with it.
    Smoother glide;
    glide.setTime (0.08, rate);
    tapCoefficient = glide.coefficient;
    gain1.setTime (0.05, rate);
    gain2.setTime (0.05, rate);
    innerK.setTime (0.04, rate);

    // A +4 dB peak (Q 1.1) at the spring's tone.
    const double omega = 2.0 * std::numbers::pi * std::min (0.4 * rate, std::max (20.0, toneHz[index])) / rate;
    const double alpha = std::sin (omega) / 2.2;
    const double amplitude = std::pow (10.0, 0.1);
    const double a0 = 1.0 + alpha / amplitude;
    b0 = (1.0 + alpha * amplitude) / a0;
    b1 = a1 = -2.0 * std::cos (omega) / a0;
    b2 = (1.0 - alpha * amplitude) / a0;
    a2 = (1.0 - alpha / amplitude) / a0;

    walkSeed = mixSeed (mixSeed (tankSeed ^ (0x53505247u - (std::uint32_t) index * 0x61C88647u)));
    reset();
}

void Spring::reset() noexcept
{
    delay1.clear();
    delay2.clear();
    ringA.clear();
    ringB.clear();
    ringC.clear();
    // Restarting from the stored seed makes the drift repeat after every reset.
    walk.start (rate, walkSeed);
    halfA = halfB = tapA = tapB = dampA = dampB = blockA = blockB = 0.0;
    z1 = z2 = 0.0;
    std::fill (std::begin (reading), std::end (reading), 0.0);
    std::copy (std::begin (tapTarget), std::end (tapTarget), tapPosition);

    for (auto* s : { &gain1, &gain2, &innerK })
        s->snap();
}

void Spring::configure (double d1, double d2, double decaySeconds, double a, double c, double chirpHz, double dampingHz,
                        bool snap) noexcept
{
    // Rings A and B hold 32 sections each at the same stretch. Their delay comes off the main tap,
    // so line and rings together last d1.
    const double g1 = chainDelay (64, ringA.size(), a);
    const double g2 = chainDelay (32, ringC.size(), c);

    tapTarget[mainTap] = std::max (4.0, d1 * rate - g1);
    tapTarget[halfTap] = tapTarget[mainTap] * 0.5;
    tapTarget[longTap] = std::max (4.0, d2 * rate - g2);
    tapTarget[shortTap] = std::max (1.0, 0.5 * d2 * rate - g2);

    const double k = coefficientFor (chirpHz, rate);
    innerK.target = k;
    const double m = coefficientFor (dampingHz, rate);
    const double v = coefficientFor (std::min (40.0, 0.45 * rate), rate);

    const double toneOmega = 2.0 * std::numbers::pi * toneHz[index] / rate;
    const double lowOmega = 2.0 * std::numbers::pi * std::min (0.25 * chirpHz, 1000.0) / rate;
    // The low-pass counts twice because `step` runs two equal poles in series on the main tap; the
    // long tap skips them, so loop2 leaves them out. Cross-coupling is not counted in either.
    const double loop1 = highpassGain (v, toneOmega) * partialLowpassGain (m, 0.42, toneOmega) * lowpassGain (k, toneOmega)
                       * lowpassGain (k, toneOmega);
    const double loop2 = partialLowpassGain (m, 0.55, lowOmega) * highpassGain (v, lowOmega);

    gain1.target = decayGain (d1, decaySeconds, loop1);
    gain2.target = decayGain (d2, decaySeconds, loop2);

    if (snap)
    {
        std::copy (std::begin (tapTarget), std::end (tapTarget), tapPosition);
        for (auto* s : { &gain1, &gain2, &innerK })
            s->snap();
    }
}
} // namespace jx::echo
