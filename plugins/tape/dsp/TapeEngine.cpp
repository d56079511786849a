/*
 * Runs a block through the tape machine and blends it with a dry copy delayed by the machine's own
 * latency. configure only stores the settings; process passes the law to the machine, aims the
 * ramps, runs the sample loop, reads the telemetry and then lets the match stage measure the
 * result and scale it. The trim gain is kept in a second ring beside the dry samples, so the
 * compensation divides by the gain that dry sample really had. Call configure before prepare, as
 * prepare starts the ramps at the stored settings.
 */
#include "TapeEngine.h"

#include "shell/dsp/Autogain.h"
#include "shell/dsp/BlockLevels.h"
#include "shell/dsp/FastMath.h"

#include <algorithm>
#include <cmath>

namespace jx::tape
{
namespace
{
// Match Bypass: 2.5 s averages, within 18 dB, at no more than 6 dB a second.
constexpr AutogainLaw matchLaw { 2.5, 6.0, 18.0 };
constexpr double matchHoldSeconds = 0.05;
constexpr float levelFloorDb = -70.0f;

inline float dbToGain (float db) noexcept
{
    // The factor is log2 (10) / 20, turning decibels into a power of two: 6.02 dB gives 2^1.
    return db <= -100.0f ? 0.0f : (float) fastExp2 (db * 0.16609640474436813);
}

inline float levelDb (double linear) noexcept
{
    return linear > 0.0 ? (float) std::max ((double) levelFloorDb, 20.0 * std::log10 (linear)) : levelFloorDb;
}
} // namespace

int TapeEngine::prepare (double sampleRate, int, int)
{
    rate = sampleRate;
    // The law goes in first, because the machine's prepare ends in a reset that copies the law
    // into its smoothed values.
    tape.setLaw (settings.law);
    tape.prepare (sampleRate);

    ringSize = tape.latency();
    dryRing.assign ((size_t) ringSize, { 0.0f, 0.0f });
    trimRing.assign ((size_t) ringSize, 1.0f);
    ringIndex = 0;

    snapRamps();
    std::fill (trimRing.begin(), trimRing.end(), trimRamp.getTargetValue());
    forgetMatch (true);

    prepared = true;
    lastMeters = {};
    readTelemetry();
    return ringSize;
}

void TapeEngine::snapRamps() noexcept
{
    mixRamp.resetTo (rate, 0.05, std::clamp (settings.mix, 0.0f, 1.0f));
    deltaRamp.resetTo (rate, 0.03, settings.delta ? 1.0f : 0.0f);
    calRamp.resetTo (rate, 0.05, settings.cal);
    matchEnableRamp.resetTo (rate, 0.05, settings.matchBypass ? 1.0f : 0.0f);
    trimRamp.resetTo (rate, 0.05, settings.inputGain);
    matchGainRamp.reset (rate, 0.05);
}

void TapeEngine::reset() noexcept
{
    if (! prepared)
        return;

    tape.reset();
    std::fill (dryRing.begin(), dryRing.end(), std::array<float, 2> { 0.0f, 0.0f });
    ringIndex = 0;
    snapRamps();
    std::fill (trimRing.begin(), trimRing.end(), trimRamp.getTargetValue());
    forgetMatch (true);
    lastMeters = {};
}

void TapeEngine::forgetMatch (bool snapGain) noexcept
{
    inputPowerAverage = outputPowerAverage = 1.0e-6;
    residualDb = 0.0;
    // Nothing is averaged until the old signal has left the machine: at 48 kHz that is 2400
    // samples plus the ring length.
    holdCounter = (int) std::ceil (rate * matchHoldSeconds) + ringSize;
    if (snapGain)
        matchGainRamp.setCurrentAndTargetValue (1.0f);
    else
        matchGainRamp.setTargetValue (1.0f);
}

void TapeEngine::configure (const Settings& newSettings) noexcept
{
    settings = newSettings;
}

void TapeEngine::readTelemetry() noexcept
{
    const auto& t = tape.telemetry();
    lastMeters.flux = t.flux;
    lastMeters.speed = t.speed;
    lastMeters.wear = std::clamp (-t.loss / 12.0f, 0.0f, 1.0f);
}

//==============================================================================
void TapeEngine::process (float* const* channels, int c, int n) noexcept
{
    if (! prepared || n <= 0 || c <= 0)
        return;

    tape.setLaw (settings.law);

    // Ramp targets, telemetry and the match are left as they were here; the law and the sample
    // loop go on.
    if (settings.warmOnly)
    {
        // The tape keeps running, so the delayed signal never jumps in unannounced at power-on.
        runSamples (channels, c, n);
        return;
    }

    mixRamp.setTargetValue (std::clamp (settings.mix, 0.0f, 1.0f));
    deltaRamp.setTargetValue (settings.delta ? 1.0f : 0.0f);
    calRamp.setTargetValue (settings.cal);

    if (settings.reanchorMatch)
        forgetMatch (false);

    matchEnableRamp.setTargetValue (settings.matchBypass ? 1.0f : 0.0f);
    trimRamp.setTargetValue (settings.inputGain);

    runSamples (channels, c, n);
    readTelemetry();
    runMatch (channels, c, n);
}

void TapeEngine::runSamples (float* const* channels, int c, int n) noexcept
{
    const bool mono = c < 2;
    float* left = channels[0];
    float* right = mono ? left : channels[1];
    double peak = 0.0;

    for (int i = 0; i < n; ++i)
    {
        const float g = trimRamp.getNextValue();
        float l = left[i] * g;
        float r = mono ? l : right[i] * g;
        peak = std::max (peak, (double) std::max (std::abs (l), std::abs (r)));

        // The dry ring is as long as the machine is late, so the dry sample read here lines up
        // with what the machine gives back for this one.
        auto& slot = dryRing[(size_t) ringIndex];
        // Read before the write: the slot still holds the sample from ringSize samples ago.
        const float dl = slot[0], dr = slot[1];
        const float trimThen = trimRing[(size_t) ringIndex];
        slot = { l, r };
        trimRing[(size_t) ringIndex] = g;
        ringIndex = ringIndex + 1 < ringSize ? ringIndex + 1 : 0;

        const float cal = calRamp.getNextValue();
        // Calibration is divided out after the machine, so it alters how hard the tape is driven
        // rather than the overall level.
        l *= cal;
        r *= cal;
        tape.processSample (l, r, mono);
        l /= cal;
        r /= cal;

        const float m = mixRamp.getNextValue();
        if (m < 1.0f)
        {
            l = dl + (l - dl) * m;
            r = dr + (r - dr) * m;
        }
        const float e = deltaRamp.getNextValue();
        if (e > 1.0e-4f)
        {
            // The dry part is taken from the mixed signal, so mix scales the difference too: at
            // mix 0.5 and full delta, half of wet minus dry remains.
            l -= dl * e;
            r -= dr * e;
        }

        // Match Bypass takes out the trim the dry sample had, at the same delay.
        const float a = matchEnableRamp.getNextValue();
        const float t = std::max (trimThen, 1.0e-6f);
        // This is t to the power -a, which glides evenly in decibels: t = 2 and a = 0.5 give
        // 0.707. The end points skip the fast approximations.
        const float f = a <= 0.0f ? 1.0f : (a >= 1.0f ? 1.0f / t : (float) fastExp2 (-a * fastLog2 (t)));
        lastMatchFactor = f;
        left[i] = l * f;
        if (! mono)
            right[i] = r * f;
    }

    lastMeters.inputLevelDb = levelDb (peak);
}

void TapeEngine::runMatch (float* const* channels, int c, int n) noexcept
{
    const bool matching = settings.matchBypass;
    const auto law = tape.getLaw();
    const double target = nominalIps (law.speedIndex) * std::exp2 (law.varispeed / 12.0);
    const bool locked = law.transport && std::abs (tape.telemetry().speed - target) <= std::max (target, 1.0) * 0.01;

    const double inputPower = settings.referencePower;
    const double outputPower = meanSquare (channels, c, n);
    const double seconds = n / rate;

    // Averages move only when the tape is within 1 % of its target speed and these ramps are
    // still; otherwise they keep their values and the residual goes on slewing toward the same
    // match.
    if (matching && locked && holdCounter < 1 && ! matchEnableRamp.isSmoothing() && ! trimRamp.isSmoothing()
        && inputPower > 1.0e-6 && std::isfinite (outputPower))
    {
        const double a = matchLaw.averagingWeight (seconds);
        inputPowerAverage += (inputPower - inputPowerAverage) * a;
        outputPowerAverage += (outputPower - outputPowerAverage) * a;
    }

    const double wanted = matching ? matchLaw.powerMatchDb (inputPowerAverage, outputPowerAverage) : 0.0;
    residualDb = matchLaw.slewed (residualDb, wanted, seconds);
    matchGainRamp.setTargetValue (dbToGain ((float) residualDb));

    float g = matchGainRamp.getCurrentValue();
    for (int i = 0; i < n; ++i)
    {
        g = matchGainRamp.getNextValue();
        // The output power was measured before this gain, so the residual never reacts to itself.
        for (int ch = 0; ch < c; ++ch)
            channels[ch][i] *= g;
    }
    lastMeters.autogainDb = levelDb ((double) g * lastMatchFactor);
    // Lowered after the test above, so a block in which the hold runs out still isn't averaged.
    holdCounter = std::max (0, holdCounter - n);
}
} // namespace jx::tape
