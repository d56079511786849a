/*
 * Checks the static level curve that measureOptoTransferCurve() returns for a set of curve
 * settings. The result is a flat list of input and output pairs in dB, read through outputAt() or
 * by index. Some cases compare it with fixed reference points, others pick settings under which
 * the expected output is simple arithmetic.
 */
#include "plugins/opto/dsp/OptoTransferCurve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::opto;

namespace
{
// Finds the pair for an input level: -24 dB gives (-24 + 60) / 1.5 = 24, so the input sits at
// index 48 and the output at 49. The input is checked as well, so a level off the 1.5 dB grid
// fails instead of reading a neighbour.
double outputAt (const OptoTransferCurve& curve, double inDb)
{
    const int level = (int) std::lround ((inDb + 60.0) / 1.5);
    EXPECT_NEAR (curve[(size_t) (2 * level)], inDb, 1.0e-12);
    return curve[(size_t) (2 * level + 1)];
}

TEST (OptoTransferCurve, InputsRunFromMinusSixtyToZeroInStepsOfOneAndAHalf)
{
    const auto curve = measureOptoTransferCurve ({});
    // 60 / 1.5 = 40 steps make 41 levels, with two values each.
    ASSERT_EQ (curve.size(), 82u);

    for (int level = 0; level < transferLevels; ++level)
        EXPECT_DOUBLE_EQ (curve[(size_t) (2 * level)], -60.0 + 1.5 * level);
}

TEST (OptoTransferCurve, SettledLawMatchesTheReferencePoints)
{
    struct Point { double in, out; };
    struct Case { const char* name; OptoCurveSettings settings; std::vector<Point> points; };

    OptoCurveSettings deepest;
    deepest.peakReduction = 100.0f;
    OptoCurveSettings limiting = deepest;
    limiting.limit = true;

    const Case cases[] = {
        { "defaults", {}, { { -60, -60.23 }, { -30, -30.23 }, { -24, -26.53 }, { -18, -24.84 },
                            { -12, -22.73 }, { -6, -20.48 }, { 0, -18.20 } } },
        { "peak reduction 100", deepest, { { -36, -38.56 }, { 0, -25.82 } } },
        { "peak reduction 100, limit", limiting, { { 0, -30.47 } } },
    };

    for (const auto& c : cases)
    {
        const auto curve = measureOptoTransferCurve (c.settings);
        for (const auto& p : c.points)
            EXPECT_NEAR (outputAt (curve, p.in), p.out, 0.02) << c.name << " at " << p.in;
    }
}

TEST (OptoTransferCurve, DarkCellIsTheShiftedDiagonal)
{
    OptoCurveSettings s;
    s.peakReduction = 0.0f;
    s.gainDb = 6.0f;
    s.outputDb = -3.0f;
    const auto curve = measureOptoTransferCurve (s);

    for (int level = 0; level < transferLevels; ++level)
    {
        const double in = curve[(size_t) (2 * level)];
        // Without peak reduction a fixed loss of 0.2302 dB remains, so -60 dB in gives -60 -
        // 0.2302 + 6 - 3 = -57.2302 dB.
        EXPECT_NEAR (curve[(size_t) (2 * level + 1)], in - 0.2302 + 6.0 - 3.0, 0.001) << in;
    }
}

TEST (OptoTransferCurve, DryMixIsTheTrimmedInput)
{
    OptoCurveSettings s;
    s.mix = 0.0f;
    s.outputDb = 4.0f;
    const auto curve = measureOptoTransferCurve (s);

    // The fixed loss must not appear in the dry signal, while the output trim still applies.
    for (int level = 0; level < transferLevels; ++level)
        EXPECT_NEAR (curve[(size_t) (2 * level + 1)], curve[(size_t) (2 * level)] + 4.0, 1.0e-9);
}

TEST (OptoTransferCurve, OutputsNeverFallBelowTheFloor)
{
    OptoCurveSettings s;
    s.gainDb = -24.0f;
    s.outputDb = -24.0f;
    s.peakReduction = 100.0f;
    s.calibration = 3.0f;
    const auto curve = measureOptoTransferCurve (s);

    for (int level = 0; level < transferLevels; ++level)
    {
        EXPECT_TRUE (std::isfinite (curve[(size_t) (2 * level + 1)]));
        // The floor moves with the output trim: here -24 - 70 = -94 dB, with a little room for
        // rounding.
        EXPECT_GE (curve[(size_t) (2 * level + 1)], s.outputDb - 70.0 - 1.0e-9);
    }
}

TEST (OptoTransferCurve, UnitAndModelShapeTheCurve)
{
    OptoCurveSettings worn;
    worn.unit = 6;
    OptoCurveSettings fast;
    fast.fastModel = true;
    const auto reference = measureOptoTransferCurve ({});

    EXPECT_NE (outputAt (measureOptoTransferCurve (worn), 0.0), outputAt (reference, 0.0));
    EXPECT_NE (outputAt (measureOptoTransferCurve (fast), 0.0), outputAt (reference, 0.0));
}
} // namespace
