/*
 * Models the motor as a speed that glides toward its target and adds a small relative deviation
 * from two sine oscillators and filtered noise. prepare() turns time constants and corner
 * frequencies into one-pole coefficients, seat() and resetSpeed() set the starting state, and
 * wowFlutter() reads the speed left by stepSpeed().
 */
#include "TapeTransport.h"

#include "TapeRandom.h"
#include "shell/dsp/DspUtil.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace jx::tape
{
void TapeTransport::prepare (double rate) noexcept
{
    sampleRate = rate;
    studioUp = onePoleForTime (0.12, rate);
    studioDown = onePoleForTime (0.16, rate);
    portableUp = onePoleForTime (0.46, rate);
    portableDown = onePoleForTime (0.68, rate);
    // The cap keeps the corner below half the sample rate.
    fast = onePoleForFrequency (std::min (420.0, 0.49 * rate), rate);
    slow = onePoleForFrequency (std::min (55.0, 0.49 * rate), rate);
}

void TapeTransport::seat (double wow, double flutter, double wowStart, double flutterStart, std::uint32_t seed) noexcept
{
    wowHz = wow;
    flutterHz = flutter;
    wowPhase = wowStart;
    flutterPhase = flutterStart;
    noiseState = seed;
    noiseA = noiseB = 0.0;
}

void TapeTransport::resetSpeed (double target, bool engaged) noexcept
{
    targetSpeed = engaged ? target : 0.0;
    // The target is remembered even when disengaged, so the stop boost has a running speed to
    // compare with.
    lastRunning = target;
    current = engaged ? target : 0.0;
}

double TapeTransport::wowFlutter (double smoothedFlutter, double nominal, bool portable, bool engaged) noexcept
{
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // Oscillator rates follow the root of the speed: studio at 15 gives 1, at 30 about 1.41. The
    // 0.18 floor keeps them turning when the tape stands still.
    const double h = std::clamp (std::sqrt (std::max (current, 0.01) / (portable ? 7.5 : 15.0)), 0.18, 1.55);
    wowPhase += twoPi * wowHz * h / sampleRate;
    flutterPhase += twoPi * flutterHz * h / sampleRate;
    if (wowPhase >= twoPi)
        wowPhase -= twoPi;
    if (flutterPhase >= twoPi)
        flutterPhase -= twoPi;

    const double u = nextUniform (noiseState);
    noiseA += (u - noiseA) * fast;
    noiseB += (noiseA - noiseB) * slow;
    // Subtracting the slower low-pass from the faster leaves noise roughly between 55 and 420 Hz.
    const double scrape = std::clamp (2.2 * (noiseA - noiseB), -1.0, 1.0);

    const double depth = portable ? (nominal <= 3.75 ? 0.0025 : nominal <= 7.5 ? 0.0019 : 0.00125)
                                  : (nominal <= 7.5 ? 0.0006 : 0.0004);
    // The deviation grows as the tape runs down: 2.1 times at half speed, 3.2 times at standstill.
    const double stopBoost = engaged ? 1.0
                                     : 1.0 + 2.2 * (1.0 - std::clamp (current / std::max (lastRunning, 0.01), 0.0, 1.0));
    const double wowWeight = portable ? 0.56 : 0.34;
    const double flutterWeight = portable ? 0.29 : 0.5;
    const double scrapeWeight = 1.0 - wowWeight - flutterWeight;

    double f = smoothedFlutter;
    // The cubic joins smoothly at 0.5 and steepens the upper half: 0.75 becomes 1.125 and 1
    // becomes 4.
    if (f > 0.5)
        f += 24.0 * (f - 0.5) * (f - 0.5) * (f - 0.5);

    const double w = f * depth * stopBoost
                   * (flutterWeight * std::sin (flutterPhase) + wowWeight * std::sin (wowPhase) + scrapeWeight * scrape);
    // The limit can act: full flutter on a slow portable at standstill allows 4 * 0.0025 * 3.2 =
    // 0.032.
    return std::clamp (w, -0.025, 0.025);
}
} // namespace jx::tape
