/*
 * Feeds hand-made buffers through the strip's small processors, one processor at a time, and
 * compares the output or the reported gain with a value worked out beforehand. The buffers are
 * processed in place, so a test that needs the input afterwards copies it first. Where a check
 * depends on settled state, enough samples are run for the gain, filter or rail to arrive before
 * it is read. The table-driven tests take one row each as their parameter, and the row carries
 * both the settings and the expected result. Exact comparisons stand where samples must come
 * through untouched or land on a limit, tolerances where arithmetic or settling leaves a
 * remainder.
 */
#include "plugins/strip/dsp/ClipGuard.h"
#include "plugins/strip/dsp/StageTraces.h"
#include "plugins/strip/dsp/StripGate.h"
#include "plugins/strip/dsp/SupplySag.h"
#include "plugins/strip/dsp/TiltFilter.h"
#include "shell/chassis/ChassisClient.h"
#include "shell/dsp/LinearRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using namespace jx::strip;

namespace
{
constexpr double rate = 48000.0;

// Amplitude decibels, 20 per factor of ten: -40 dB is a gain of 0.01. The inverse below gives
// minus infinity for a gain of 0.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
double gainToDb (double g) { return 20.0 * std::log10 (g); }

// The caller picks the seed, so a failing run can be repeated, and different seeds give the two
// channels different signals.
std::vector<float> noise (int n, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = d (random);
    return x;
}

// ---------------------------------------------------------------------------------------------
// Linear ramps land exactly on their targets after floor (seconds x rate) steps, stepped or skipped.

struct RampCase
{
    double sampleRate, seconds;
    float from, to;
};

// The 0.3 to 0.30001 row takes 5760 steps of about 1.7e-9, less than the spacing of floats near
// 0.3, so a ramp that merely added its step in float would never move. The zero-second row has no
// steps at all and must land on the first call.
const RampCase rampCases[] = {
    { 48000.0, 0.015, 0.0f, 1.0f }, { 44100.0, 0.03, 1.0f, 0.0f }, { 96000.0, 0.05, 1.0f, 2.7f },
    { 192000.0, 0.03, 0.3f, 0.30001f }, { 44100.0, 0.05, 3.0f, 0.0f }, { 48000.0, 0.0, 0.0f, 1.0f },
};

class RampLanding : public ::testing::TestWithParam<RampCase>
{
};

TEST_P (RampLanding, ExactlyOnTheTargetAfterItsLength)
{
    const auto& c = GetParam();
    // For 0.015 s at 48 kHz this is 720: after 719 steps the ramp must still be moving, and the
    // 720th must return the target.
    const int length = (int) std::floor (c.seconds * c.sampleRate);
    for (const bool skipped : { false, true })
    {
        // A fresh ramp for each way of advancing, so the skipped pass does not start from the
        // settled end of the stepped one.
        jx::LinearRamp ramp (c.from);
        ramp.reset (c.sampleRate, c.seconds);
        ramp.setTargetValue (c.to);
        if (length > 1)
        {
            if (skipped)
                ramp.skip (length - 1);
            else
                for (int i = 0; i < length - 1; ++i)
                    ramp.getNextValue();
            EXPECT_TRUE (ramp.isSmoothing());
        }
        // Exact equality on purpose: a last step that only came close to the target would leave a
        // gain slightly off for good.
        EXPECT_EQ (skipped ? ramp.skip (1) : ramp.getNextValue(), c.to);
        EXPECT_FALSE (ramp.isSmoothing());
    }
}

// Makes one test of each table row; a new row in the table needs no other change here.
INSTANTIATE_TEST_SUITE_P (Lengths, RampLanding, ::testing::ValuesIn (rampCases));

// ---------------------------------------------------------------------------------------------
// Gate.

TEST (StripGate, GateModeHoldsItsStateBetweenThresholdAndItsHysteresis)
{
    StripGate gate;
    gate.prepare (rate);
    gate.configure (true, -40.0, StripGate::gate, 25.0);
    const double threshold = dbToGain (-40.0);

    struct Step
    {
        // The constant input level as a multiple of the threshold gain, which is 0.01 for -40 dB.
        double levelTimesThreshold;
        bool open;
    };
    // Between 1 and 1.26 x threshold nothing changes either way.
    const Step steps[] = { { 2.0, true }, { 1.1, true }, { 0.9, false }, { 1.1, false }, { 1.25, false }, { 1.3, true }, { 1.05, true }, { 0.5, false } };
    // One gate runs through all the steps, so their order matters: 1.1 is expected open after 2.0
    // but closed after 0.9. From closed, 1.25 is not enough to open it and 1.3 is.
    for (const auto& step : steps)
    {
        // Only the left channel carries the level, so the gate has to open on one channel while
        // the other is silent. The 9600 samples are 200 ms, time for the gain to settle before it
        // is read.
        std::vector<float> left (9600, (float) (step.levelTimesThreshold * threshold)), right (9600, 0.0f);
        gate.process (left.data(), right.data(), 9600);
        EXPECT_EQ (gate.isOpen(), step.open) << step.levelTimesThreshold << " x threshold";
        EXPECT_NEAR (gate.gain(), step.open ? 1.0 : dbToGain (-80.0), 1.0e-3);
    }
}

struct ExpanderCase
{
    // How far the input lies below the threshold, and the gain that should follow. The 39 dB row
    // sits just above the -40 dB limit and the 60 dB row well past it.
    double belowDb, expectedGainDb;
};

// 1:2 expansion: a dB of gain per dB below the threshold, down to -40 dB.
const ExpanderCase expanderCases[] = { { 0.0, 0.0 }, { 6.0, -6.0 }, { 20.0, -20.0 }, { 39.0, -39.0 }, { 60.0, -40.0 } };

class StripExpander : public ::testing::TestWithParam<ExpanderCase>
{
};

TEST_P (StripExpander, LosesOneDbPerDbBelowThreshold)
{
    StripGate gate;
    gate.prepare (rate);
    gate.configure (true, -30.0, StripGate::expander, 25.0);
    // A constant level rather than a tone, so the detector has one value to settle on. With 20 dB
    // below, the input is at -50 dB and the gain should come to -20 dB.
    std::vector<float> x (48000, (float) dbToGain (-30.0 - GetParam().belowDb));
    gate.process (x.data(), nullptr, (int) x.size());
    EXPECT_NEAR (gainToDb (gate.gain()), GetParam().expectedGainDb, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Levels, StripExpander, ::testing::ValuesIn (expanderCases));

TEST (StripGate, SwitchedOffAndOpenItLeavesTheSignalAlone)
{
    StripGate gate;
    gate.prepare (rate);
    gate.configure (false, -20.0, StripGate::gate, 250.0);
    // Noise peaking at -80 dB, far under the -20 dB threshold: a gate that was switched on would
    // close on it, so unchanged samples show that the switch is obeyed.
    auto x = noise (512, 1, 1.0e-4f);
    const auto before = x;
    gate.process (x.data(), nullptr, 512);
    EXPECT_EQ (x, before);
    EXPECT_EQ (gate.gain(), 1.0);
}

// ---------------------------------------------------------------------------------------------
// Tilt.

TEST (TiltFilter, ZeroDbPassesBitForBit)
{
    TiltFilter tilt;
    tilt.prepare (rate);
    // Run at 4 dB first so that the filter holds non-zero history. Going to 0 dB must then bypass
    // at once, with none of that history leaking into the next block.
    tilt.setTilt (4.0);
    auto warm = noise (256, 2);
    tilt.process (warm.data(), nullptr, 256);
    tilt.setTilt (0.0);
    EXPECT_TRUE (tilt.isBypassed());
    auto left = noise (1024, 3), right = noise (1024, 4);
    const auto l = left, r = right;
    tilt.process (left.data(), right.data(), 1024);
    EXPECT_EQ (left, l);
    EXPECT_EQ (right, r);
}

struct TiltCase
{
    // Linear gains, not decibels: 6 dB gives about 0.501 at the low end and 1.995 at the high end.
    // The 12 dB row expects the same pair because the setting is held at 6.
    double db, expectedLow, expectedHigh;
};

// The extremes of the spectrum: 1/g towards 0 Hz and g at the Nyquist frequency; beyond 6 dB held.
const TiltCase tiltCases[] = {
    { 6.0, 1.0 / dbToGain (6.0), dbToGain (6.0) }, { -6.0, dbToGain (6.0), 1.0 / dbToGain (6.0) },
    { 12.0, 1.0 / dbToGain (6.0), dbToGain (6.0) }, { 3.0, 1.0 / dbToGain (3.0), dbToGain (3.0) },
};

class TiltExtremes : public ::testing::TestWithParam<TiltCase>
{
};

TEST_P (TiltExtremes, ReachTheirGainsAtZeroAndNyquist)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        TiltFilter tilt;
        tilt.prepare (sampleRate);
        tilt.setTilt (GetParam().db);
        const int n = (int) sampleRate;
        // A constant is 0 Hz and a sign that flips every sample is the Nyquist frequency. Sent as
        // left and right, both ends are measured in one call, which also needs the channels to
        // keep separate filter states.
        std::vector<float> low ((size_t) n, 0.25f), high ((size_t) n);
        for (int i = 0; i < n; ++i)
            high[(size_t) i] = i % 2 == 0 ? 0.25f : -0.25f;
        tilt.process (low.data(), high.data(), n);
        EXPECT_NEAR (low.back() / 0.25, GetParam().expectedLow, 1.0e-5) << sampleRate;
        // The last sample of the alternating signal may be of either sign, so only its size is
        // compared.
        EXPECT_NEAR (std::abs (high.back()) / 0.25, GetParam().expectedHigh, 1.0e-5) << sampleRate;
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, TiltExtremes, ::testing::ValuesIn (tiltCases));

// ---------------------------------------------------------------------------------------------
// Stage traces, bleed, sag.

TEST (StageTraces, HoldThePeakOfBothChannelsPerSample)
{
    StageTraces traces;
    traces.prepare (4);
    const float left[] = { 0.5f, -0.1f, 0.0f, -2.0f }, right[] = { -0.7f, 0.05f, 0.0f, 1.0f };
    // The larger magnitude wins sample by sample: 0.5 against -0.7 stores 0.7. With a null right
    // channel, the row is the magnitude of the left alone.
    traces.record (1, left, right, 4);
    traces.record (2, left, nullptr, 4);
    EXPECT_EQ (std::vector<float> (traces.row (1), traces.row (1) + 4), (std::vector<float> { 0.7f, 0.1f, 0.0f, 2.0f }));
    EXPECT_EQ (std::vector<float> (traces.row (2), traces.row (2) + 4), (std::vector<float> { 0.5f, 0.1f, 0.0f, 2.0f }));
}

TEST (StageBleed, EachChannelHearsTheOthersTrebleAndMonoIsUntouched)
{
    SupplySag sag;
    sag.prepare (rate);
    sag.amount = 1.0;
    // The expected bleed gain; the ratios below are divided by it, so 1.0 means the full amount
    // came across. It must be above zero for that division to mean anything.
    const double g = jx::crosstalkGain (1.0, 3);
    ASSERT_GT (g, 0.0);

    struct BleedCase
    {
        double hz, lowestRatio, highestRatio;   // the left channel's level over the right's, in units of g
    };
    // The left channel starts silent, so all it holds afterwards came from the right. At 12 kHz
    // nearly the full gain is expected, at 30 Hz at most a twentieth of it.
    for (const auto& c : { BleedCase { 12000.0, 0.85, 1.05 }, BleedCase { 30.0, 0.0, 0.05 } })
    {
        // The amount set before the loop has to survive this call, or the 12 kHz case would find
        // no bleed.
        sag.prepare (rate);
        std::vector<float> left (9600, 0.0f), right (9600);
        for (int i = 0; i < 9600; ++i)
            right[(size_t) i] = (float) (0.5 * std::sin (2.0 * std::numbers::pi * c.hz * i / rate));
        stageBleed (sag, 2, left.data(), right.data(), 9600);
        double l = 0.0, r = 0.0;
        // Skips the first 100 ms, where the filter is still settling. The remaining 4800 samples
        // hold whole cycles of both tones, 1200 and 3, so the level ratio has no part-cycle error.
        for (int i = 4800; i < 9600; ++i)
        {
            l += left[(size_t) i] * left[(size_t) i];
            r += right[(size_t) i] * right[(size_t) i];
        }
        const double ratio = std::sqrt (l / r) / g;
        EXPECT_GE (ratio, c.lowestRatio) << c.hz << " Hz";
        EXPECT_LE (ratio, c.highestRatio) << c.hz << " Hz";
    }

    auto mono = noise (512, 5);
    const auto before = mono;
    stageBleed (sag, 0, mono.data(), nullptr, 512);
    EXPECT_EQ (mono, before);

    // An amount of zero must leave both channels bit for bit as they were, not merely close.
    sag.amount = 0.0;
    auto left = noise (512, 6), right = noise (512, 7);
    const auto l = left, r = right;
    stageBleed (sag, 1, left.data(), right.data(), 512);
    EXPECT_EQ (left, l);
    EXPECT_EQ (right, r);
}

struct SagCase
{
    double amount, depth;
    // The level draw counts in proportion to level / 0.775 and the idle draw is added whatever the
    // level. Row three draws 1.0 + 0.2 = 1.2 per stage, a depth of 0.06 and a rail of 0.94; row
    // four is at half level, draws 0.5 and ends at 0.9.
    float level, levelDraw, idleDraw;
    double expectedRail;
};

// depth = 0.1 x amount x sag x (sum of the three stages' draws) / 3, the rail 1 - depth, never below 0.25.
const SagCase sagCases[] = {
    { 0.0, 8.0, 0.775f, 4.0f, 1.0f, 1.0 },
    { 1.0, 0.0, 0.775f, 4.0f, 1.0f, 1.0 },
    { 0.5, 1.0, 0.775f, 1.0f, 0.2f, 1.0 - 0.1 * 0.5 * 1.0 * 3.0 * 1.2 / 3.0 },
    { 1.0, 2.0, 0.3875f, 1.0f, 0.0f, 1.0 - 0.1 * 2.0 * 3.0 * 0.5 / 3.0 },
    { 1.0, 8.0, 2.0f, 8.0f, 2.0f, 0.25 },
};

class SupplySagRail : public ::testing::TestWithParam<SagCase>
{
};

TEST_P (SupplySagRail, SettlesWhereTheDrawPutsIt)
{
    const auto& c = GetParam();
    SupplySag sag;
    sag.prepare (rate);
    sag.amount = c.amount;
    sag.sagDepth = c.depth;
    // The stage takes its idle draw before its level draw, the reverse of their order in SagCase;
    // both are floats, so a swap would compile silently.
    for (int k = 0; k < 3; ++k)
        sag.stages[(size_t) k] = { c.idleDraw, c.levelDraw, 1.0f, true };
    const float levels[] = { c.level, c.level, c.level };
    double lowest = 1.0;
    // One call per sample for a second, long enough to settle within 1e-6. The lowest rail on the
    // way is kept too, so a dip under the floor that later recovers still fails.
    for (int i = 0; i < 48000; ++i)
    {
        sag.process (levels, 3);
        lowest = std::min (lowest, sag.rail());
    }
    EXPECT_NEAR (sag.rail(), c.expectedRail, 1.0e-6);
    EXPECT_GE (lowest, SupplySag::railFloor);
}

INSTANTIATE_TEST_SUITE_P (Draws, SupplySagRail, ::testing::ValuesIn (sagCases));

// ---------------------------------------------------------------------------------------------
// Clip guard.

TEST (ClipGuard, CurveAndItsIntegralAreContinuousAtBothEndsOfTheKnee)
{
    constexpr double eps = 1.0e-9;
    for (int step = 0; step <= 20; ++step)
    {
        // Runs the knee half-width from 1.0 down to 0.02. At 1.0 the lower edge is at zero, where
        // the positive and negative halves of the curve meet.
        const double k = 1.0 - 0.98 * step / 20.0;
        for (const double edge : { 1.0 - k, 1.0 + k })
            for (const double sign : { 1.0, -1.0 })
            {
                // The two points are 2e-9 apart, so a continuous curve can differ by about that
                // much only; a jump at the edge would exceed the 1e-8 allowed.
                const double a = sign * (edge - eps), b = sign * (edge + eps);
                EXPECT_NEAR (ClipGuard::curve (a, k), ClipGuard::curve (b, k), 1.0e-8) << "k " << k << " at " << a;
                EXPECT_NEAR (ClipGuard::residualIntegral (a, k), ClipGuard::residualIntegral (b, k), 1.0e-8) << "k " << k << " at " << a;
            }
        // The integral's slope is the residual f - x everywhere.
        for (double x = -2.5; x <= 2.5; x += 0.0625)
        {
            // Central difference over 2e-6. It ties the two functions together: a change to the
            // curve without the matching change to its integral fails here.
            const double slope = (ClipGuard::residualIntegral (x + 1.0e-6, k) - ClipGuard::residualIntegral (x - 1.0e-6, k)) / 2.0e-6;
            EXPECT_NEAR (slope, ClipGuard::curve (x, k) - x, 1.0e-5) << "k " << k << " at " << x;
        }
    }
}

struct CeilingCase
{
    // The -40 dB row lies below the lowest ceiling the guard accepts and should act as -24 dB. The
    // infinite inputs must still come out as a finite ceiling.
    double ceilingDb;
    float input;
};

const CeilingCase ceilingCases[] = {
    { -0.3, 10.0f }, { -0.3, -50.0f }, { 0.0, 4.0f }, { -6.0, 1000.0f }, { -12.0, -3.0f }, { -24.0, 1.0f },
    { -40.0, 1.0f }, { -0.3, std::numeric_limits<float>::infinity() }, { -3.0, -std::numeric_limits<float>::infinity() },
};

class ClipCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

TEST_P (ClipCeiling, FarAboveTheCeilingIsExactlyTheCeiling)
{
    const auto& c = GetParam();
    for (const bool tube : { false, true })
    {
        ClipGuard clip;
        clip.prepare (rate);
        clip.configure (c.ceilingDb, tube);
        jx::LinearRamp in (1.0f);
        std::vector<float> x (64, c.input);
        clip.process (x.data(), nullptr, 64, in);
        // Worked out in double and narrowed once, since the comparison below is exact. For -40 dB
        // the limit makes it 10^(-24/20), about 0.063.
        const auto ceiling = (float) std::pow (10.0, std::max (c.ceilingDb, -24.0) / 20.0);
        // The tube's bias takes the positive side below the ceiling; nothing passes it either way.
        if (tube && c.input > 0.0f)
            EXPECT_LT (x.back(), ceiling);
        else
            EXPECT_EQ (x.back(), std::copysign (ceiling, c.input)) << (tube ? "tube" : "clean");
        EXPECT_GT (clip.peakReductionDb(), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Ceilings, ClipCeiling, ::testing::ValuesIn (ceilingCases));

TEST (ClipGuard, SilenceStaysSilentWithTubeFromTheSecondSample)
{
    for (const bool tube : { false, true })
    {
        ClipGuard clip;
        clip.prepare (rate);
        clip.configure (-0.3, tube);
        jx::LinearRamp in (1.0f);
        std::vector<float> x (16, 0.0f);
        // One buffer serves as both channels, the first eight samples left and the last eight
        // right.
        clip.process (x.data(), x.data() + 8, 8, in);
        // With the tube on, the first sample of each channel is left out of the check; the
        // reduction meters below must read exactly zero all the same.
        for (int i = tube ? 1 : 0; i < 8; ++i)
        {
            EXPECT_EQ (x[(size_t) i], 0.0f) << (tube ? "tube " : "clean ") << i;
            EXPECT_EQ (x[(size_t) (8 + i)], 0.0f) << (tube ? "tube " : "clean ") << i;
        }
        EXPECT_EQ (clip.averageReductionDb(), 0.0);
        EXPECT_EQ (clip.peakReductionDb(), 0.0);
    }
}

TEST (ClipGuard, BelowTheKneeAndOutsideTheRampItPasses)
{
    ClipGuard clip;
    clip.prepare (rate);
    clip.configure (0.0, false);
    jx::LinearRamp on (1.0f);
    auto quiet = noise (512, 8, 0.2f);   // below 1 - k = 0.245
    const auto before = quiet;
    clip.process (quiet.data(), nullptr, 512, on);
    for (size_t i = 0; i < quiet.size(); ++i)
        EXPECT_NEAR (quiet[i], before[i], 1.0e-7);

    // With the ramp at 0 the input passes whatever its level.
    jx::LinearRamp off (0.0f);
    // Peaks near 8 against a ceiling of 1, so clipping would show at once. The same guard is used
    // again with history from the quiet block, and none of it may reach the output while the ramp
    // is at 0.
    auto loud = noise (512, 9, 8.0f);
    const auto loudBefore = loud;
    clip.process (loud.data(), nullptr, 512, off);
    EXPECT_EQ (loud, loudBefore);
}

TEST (ClipGuard, NotANumberIsSilenceAndTheHistoryRecovers)
{
    ClipGuard clip;
    clip.prepare (rate);
    clip.configure (-0.3, false);
    jx::LinearRamp in (1.0f);
    // The bad sample comes first, so the three that follow show whether it stayed in the guard's
    // history: one kept there would make later outputs not a number as well.
    std::vector<float> x { std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f, 0.1f };
    clip.process (x.data(), nullptr, 4, in);
    for (const float v : x)
        EXPECT_TRUE (std::isfinite (v));
    EXPECT_EQ (x[0], 0.0f);
    EXPECT_NEAR (x.back(), 0.1f, 1.0e-7);
}
} // namespace
