// Engines swap the framework's linear smoothed value for LinearRamp; any difference, down to the
// last bit of one sample, would change what the plug-ins render.
#include "shell/dsp/LinearRamp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

enum class Step
{
    resetForTime,      // a = rate, b = seconds
    resetToSteps,      // count
    jumpTo,            // a
    aimAt,             // a
    advance,           // count calls of getNextValue
    skipAhead          // skip (count)
};

struct Op
{
    Step step = Step::advance;
    double a = 0.0;
    double b = 0.0;
    int count = 0;
};

Op resetFor (double rate, double seconds) { return { Step::resetForTime, rate, seconds }; }
Op resetTo (int steps) { return { Step::resetToSteps, 0.0, 0.0, steps }; }
Op jumpTo (double value) { return { Step::jumpTo, value }; }
Op aimAt (double value) { return { Step::aimAt, value }; }
Op advance (int samples) { return { Step::advance, 0.0, 0.0, samples }; }
Op skipAhead (int samples) { return { Step::skipAhead, 0.0, 0.0, samples }; }

std::uint32_t bits (float x) { return std::bit_cast<std::uint32_t> (x); }
std::uint64_t bits (double x) { return std::bit_cast<std::uint64_t> (x); }

/** Applies one op to both and fails on the first value that differs in any bit. */
template <typename Reference, typename Ramp>
void applyBoth (const Op& op, Reference& reference, Ramp& ramp, const std::string& where)
{
    using Value = decltype (ramp.getCurrentValue());
    const auto value = (Value) op.a;

    switch (op.step)
    {
        case Step::resetForTime:
            reference.reset (op.a, op.b);
            ramp.reset (op.a, op.b);
            break;
        case Step::resetToSteps:
            reference.reset (op.count);
            ramp.reset (op.count);
            break;
        case Step::jumpTo:
            reference.setCurrentAndTargetValue (value);
            ramp.setCurrentAndTargetValue (value);
            break;
        case Step::aimAt:
            reference.setTargetValue (value);
            ramp.setTargetValue (value);
            break;
        case Step::advance:
            for (int i = 0; i < op.count; ++i)
            {
                const Value expected = reference.getNextValue();
                const Value actual = ramp.getNextValue();
                ASSERT_EQ (bits (actual), bits (expected)) << where << ", sample " << i << ": " << actual << " vs " << expected;
            }
            break;
        case Step::skipAhead:
        {
            const Value expected = reference.skip (op.count);
            const Value actual = ramp.skip (op.count);
            ASSERT_EQ (bits (actual), bits (expected)) << where << ", skip return";
            break;
        }
    }

    ASSERT_EQ (bits (ramp.getCurrentValue()), bits (reference.getCurrentValue())) << where << ", current";
    ASSERT_EQ (bits (ramp.getTargetValue()), bits (reference.getTargetValue())) << where << ", target";
    ASSERT_EQ (ramp.isSmoothing(), reference.isSmoothing()) << where << ", smoothing";
}

struct RampCase
{
    const char* label;
    std::vector<Op> ops;
};

void PrintTo (const RampCase& rampCase, std::ostream* out)
{
    *out << rampCase.label;
}

class LinearRampMatchesFramework : public ::testing::TestWithParam<RampCase> {};

template <typename Value, typename Reference = juce::LinearSmoothedValue<Value>, typename Ramp = jx::BasicLinearRamp<Value>>
void runBoth (const std::vector<Op>& ops)
{
    Reference reference;
    Ramp ramp;
    int index = 0;

    for (const auto& op : ops)
    {
        applyBoth (op, reference, ramp, "op " + std::to_string (index++));

        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// Each case with floats (LinearRamp) and with doubles (the same ramp of doubles).
TEST_P (LinearRampMatchesFramework, BitForBit)
{
    runBoth<float> (GetParam().ops);
    if (::testing::Test::HasFatalFailure())
        return;

    SCOPED_TRACE ("doubles");
    runBoth<double> (GetParam().ops);
}

const float justAboveOne = std::nextafter (1.0f, 2.0f);
const float infinity = std::numeric_limits<float>::infinity();
const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float smallestNormal = std::numeric_limits<float>::min();

INSTANTIATE_TEST_SUITE_P (
    Ramps, LinearRampMatchesFramework,
    ::testing::Values (
        // Step counts that are not whole: 44.1 kHz x 50 ms, 22.05 kHz x 15 ms (330.75), 176.4 kHz.
        RampCase { "CalibrationAt44k1", { resetFor (44100.0, 0.05), jumpTo (1.0), aimAt (0.3), advance (2300) } },
        RampCase { "ListenAt22k05", { resetFor (22050.0, 0.015), aimAt (1.0), advance (340), aimAt (0.0), advance (340) } },
        RampCase { "LongRampAt176k4", { resetFor (176400.0, 0.05), jumpTo (-3.0), aimAt (7.0), advance (8900) } },
        RampCase { "OddRate37k8", { resetFor (37800.0, 0.03), jumpTo (0.1), aimAt (0.7), advance (1200) } },
        RampCase { "TinyRate", { resetFor (7.0, 0.5), aimAt (1.0), advance (5), aimAt (-1.0), advance (5) } },

        // A new target part-way starts a full-length ramp from where the old one stood.
        RampCase { "RetargetMidRamp",
                   { resetFor (96000.0, 0.015), jumpTo (1.0), aimAt (0.0), advance (700), aimAt (0.5), advance (100),
                     aimAt (0.5), advance (100), aimAt (2.0), advance (1600) } },
        RampCase { "RetargetOnLastStep",
                   { resetTo (4), aimAt (1.0), advance (3), aimAt (-1.0), advance (1), aimAt (0.25), advance (6) } },

        // Targets within rounding of the current one start nothing; a few ulps do.
        RampCase { "NearlyEqualTargets",
                   { resetTo (64), jumpTo (1.0), aimAt (justAboveOne), advance (2), aimAt (1.0000005), advance (70),
                     jumpTo (0.0), aimAt (1.0e-39), advance (2), aimAt (smallestNormal), advance (2), aimAt (1.0e-30),
                     advance (70) } },

        // No steps: every target is taken at once.
        RampCase { "ZeroSeconds", { resetFor (48000.0, 0.0), jumpTo (0.2), aimAt (0.9), advance (3), aimAt (0.1), advance (1) } },
        RampCase { "LessThanOneStep", { resetFor (0.5, 1.0), aimAt (1.0), advance (2), resetFor (44100.0, 1.0e-5), aimAt (3.0), advance (2) } },
        RampCase { "NegativeSteps", { resetTo (-5), aimAt (4.0), advance (2) } },

        // A reset jumps a running ramp to its target.
        RampCase { "ResetMidRamp", { resetTo (100), aimAt (1.0), advance (40), resetFor (88200.0, 0.015), advance (2), aimAt (0.0), advance (1400) } },

        RampCase { "Skips",
                   { resetTo (200), jumpTo (1.0), aimAt (2.0), skipAhead (1), skipAhead (0), skipAhead (37), advance (5),
                     skipAhead (156), advance (3), skipAhead (1), advance (2), aimAt (-2.0), skipAhead (500), advance (2) } }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

// Where the framework would carry a NaN along for a whole ramp, the ramp ignores a target that is
// not finite, and one that was handed a non-finite value directly takes the next finite target.
TEST (LinearRamp, NonFiniteValuesNeverOutliveTheNextFiniteTarget)
{
    const struct
    {
        const char* name;
        float jumpedTo;      // the value the ramp holds before the target arrives
        float badTarget;
    } cases[] = {
        { "NaN target", 1.0f, notANumber },
        { "infinite target", 1.0f, infinity },
        { "negative infinite target", 1.0f, -infinity },
        { "holding NaN", notANumber, notANumber },
        { "holding infinity", infinity, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        jx::LinearRamp ramp;
        ramp.reset (48);
        ramp.setCurrentAndTargetValue (c.jumpedTo);
        ramp.setTargetValue (c.badTarget);

        if (std::isfinite (c.jumpedTo))
        {
            EXPECT_FALSE (ramp.isSmoothing());
            EXPECT_EQ (ramp.getNextValue(), c.jumpedTo);
        }

        ramp.setTargetValue (0.25f);
        const auto next = ramp.getNextValue();
        EXPECT_TRUE (std::isfinite (next));

        for (int i = 0; i < 60; ++i)
            ASSERT_TRUE (std::isfinite (ramp.getNextValue()));

        EXPECT_EQ (ramp.getCurrentValue(), 0.25f);
    }
}

TEST (LinearRamp, MatchesFrameworkOverRandomScripts)
{
    // Many short scripts over odd rates and lengths: retargets land anywhere in a ramp.
    std::mt19937 random (20240611);
    std::uniform_real_distribution<double> values (-4.0, 4.0);
    std::uniform_real_distribution<double> seconds (0.0, 0.02);
    std::uniform_int_distribution<int> kinds (0, 9);
    std::uniform_int_distribution<int> lengths (0, 900);
    const double rates[] = { 8000.0, 11025.0, 44100.0, 47999.0, 88200.0, 96000.0, 192000.0 };

    for (int script = 0; script < 60; ++script)
    {
        juce::LinearSmoothedValue<float> reference;
        jx::LinearRamp ramp;
        const double rate = rates[(std::size_t) script % std::size (rates)];

        for (int index = 0; index < 40; ++index)
        {
            Op op;
            const int kind = kinds (random);

            if (kind == 0)
                op = resetFor (rate, seconds (random));
            else if (kind == 1)
                op = jumpTo (values (random));
            else if (kind <= 4)
                op = aimAt (values (random));
            else if (kind <= 8)
                op = advance (lengths (random));
            else
                op = skipAhead (lengths (random));

            applyBoth (op, reference, ramp, "script " + std::to_string (script) + ", op " + std::to_string (index));

            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

// The multiplicative law (gains that glide evenly in decibels) against the framework's, on
// positive values only, as that law allows.
TEST (MultiplicativeRampMatchesFramework, BitForBit)
{
    using Reference = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative>;
    const std::vector<std::vector<Op>> cases {
        { resetFor (48000.0, 0.05), jumpTo (1.0), aimAt (0.25), advance (2500) },
        { resetFor (44100.0, 0.05), jumpTo (2.0), aimAt (0.5), advance (700), aimAt (4.0), advance (3000) },
        { resetFor (96000.0, 0.05), jumpTo (0.1), aimAt (3.0), advance (100), skipAhead (1000), advance (10), skipAhead (9000) },
        { resetTo (0), jumpTo (1.0), aimAt (0.5), advance (3) },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE ("case " + std::to_string (i));
        runBoth<float, Reference, jx::MultiplicativeRamp> (cases[i]);
    }
}

} // namespace
