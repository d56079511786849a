/*
 * Tests the tape magnetisation model from its parts up to whole stages: the choice of oversampling
 * and bias grid, the Langevin tables, the slope and a single solver step, then complete runs fed
 * with a bias signal. The last test compares the paired solver with two single stages. A stage is
 * designed for its rate before it is stepped, and each audio sample takes factor x subSteps bias
 * values, which biasBlock supplies.
 */
#include "plugins/tape/dsp/MagneticStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::tape;

namespace
{
TEST (MagneticStage, GridPerRateAndQuality)
{
    struct Case { double rate; bool hq; int factor; double biasHz; int subSteps; };
    // In each row the grid rate over the bias frequency, times the sub-steps, gives at least 8
    // solver steps per bias period. 48 kHz at factor 8: 384000 / 96000 = 4 grid samples, times 2
    // sub-steps = 8. 22.05 kHz at factor 16: 352800 / 110250 = 3.2, times 3 = 9.6.
    const Case cases[] = {
        { 48000.0, true, 16, 96000.0, 1 },
        { 48000.0, false, 8, 96000.0, 2 },
        { 44100.0, true, 16, 88200.0, 1 },
        { 22050.0, true, 16, 110250.0, 3 },
        { 22050.0, false, 8, 44100.0, 2 },
        { 64000.0, true, 8, 128000.0, 2 },
        { 64000.0, false, 4, 64000.0, 2 },
        { 96000.0, true, 8, 96000.0, 1 },
        { 8000.0, true, 16, 40000.0, 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const int g = oversamplingFactor (c.rate, c.hq);
        EXPECT_EQ (g, c.factor);
        const double fb = biasFrequency (c.rate, g * c.rate);
        EXPECT_DOUBLE_EQ (fb, c.biasHz);
        EXPECT_EQ (subStepsPerSample (g * c.rate, fb), c.subSteps);
    }
}

TEST (MagneticStage, LangevinTableFollowsTheFunctions)
{
    const auto& tables = LangevinTables::get();
    double worst = 0.0, worstSlope = 0.0;
    // The sweep stays just inside +-30, where the tables are read; the switch to the asymptote is
    // checked separately below.
    for (double x = -29.9; x < 29.9; x += 0.0123)
    {
        double v, s;
        tables.lookup (x, v, s);
        worst = std::max (worst, std::abs (v - LangevinTables::langevin (x)));
        worstSlope = std::max (worstSlope, std::abs (s - LangevinTables::langevinSlope (x)));
    }
    EXPECT_LT (worst, 1.0e-5);
    EXPECT_LT (worstSlope, 1.0e-5);

    // From 30 on, the asymptote; just below, the last table step (index 4095).
    double v, s;
    tables.lookup (30.0, v, s);
    // The asymptote is 1 - 1/x, so its slope is 1/x squared: 1/900 at 30.
    EXPECT_DOUBLE_EQ (v, 1.0 - 1.0 / 30.0);
    EXPECT_DOUBLE_EQ (s, 1.0 / 900.0);
    // The largest double below 30 reaches the very end of the table, where an index that runs too
    // far would show.
    tables.lookup (std::nextafter (30.0, 0.0), v, s);
    EXPECT_NEAR (v, 1.0 - 1.0 / 30.0, 1.0e-6);
}

// Sweeps field, magnetisation and both field directions for three stocks, about 30000 points.
// ASSERT stops at the first one out of range instead of reporting thousands.
TEST (MagneticStage, SlopeStaysWithinZeroAndEighty)
{
    for (int stockIndex = 0; stockIndex < 3; ++stockIndex)
        for (double h = -3.0; h <= 3.0; h += 0.05)
            for (double m = -1.0; m <= 1.0; m += 0.05)
                for (double direction : { -1.0, 1.0 })
                {
                    const double slope = MagneticStage::jilesAthertonSlope (h, m, direction, tapeStock (stockIndex));
                    ASSERT_GE (slope, 0.0);
                    ASSERT_LE (slope, 80.0);
                }
}

TEST (MagneticStage, TinyFieldChangeLeavesMagnetisationAlone)
{
    MagneticStage stage;
    stage.design (48000.0);
    stage.rk4Step (0.5, tapeStock (0));
    const double m = stage.magnetisation();
    // The first step must have magnetised the stage, or the equality below would hold for a solver
    // that does nothing.
    ASSERT_NE (m, 0.0);
    // Doubles near 0.5 lie about 1.1e-16 apart, so this sum really is a different field and not
    // 0.5 again.
    stage.rk4Step (0.5 + 5.0e-16, tapeStock (0));
    EXPECT_EQ (stage.magnetisation(), m);
}

// A sine with 8 values per period. `phase` is the caller's running index, so successive blocks
// join without a jump; 16 values per audio sample make two whole periods.
std::vector<double> biasBlock (int count, double amplitude, int& phase)
{
    std::vector<double> bias ((size_t) count);
    for (auto& b : bias)
        b = amplitude * std::sin (2.0 * std::numbers::pi * (phase++) / 8.0);
    return bias;
}

TEST (MagneticStage, SilenceSettlesToZero)
{
    MagneticStage stage;
    stage.design (48000.0);
    int phase = 0;
    double out = 1.0;
    for (int n = 0; n < 48000; ++n)
    {
        // Bias and input are both zero, so anything left after this second comes from the stage's
        // own state.
        const auto bias = biasBlock (16, 0.0, phase);
        out = stage.process (0.0, bias.data(), 16, 1, tapeStock (0), 0.2, 0.0);
    }
    EXPECT_NEAR (stage.magnetisation(), 0.0, 1.0e-9);
    EXPECT_NEAR (out, 0.0, 1.0e-9);
}

TEST (MagneticStage, BiasLinearisesAndTheOutputFollowsTheInput)
{
    // A 1 kHz tone at a moderate level comes out as the same tone (correlated, similar level).
    MagneticStage stage;
    stage.design (48000.0);
    int phase = 0;
    double dot = 0.0, inPower = 0.0, outPower = 0.0;
    // Rounded to whole samples so that the output can be compared with the input that caused it.
    const int delay = (int) std::lround (stage.linearDelay());
    std::vector<double> input;
    for (int n = 0; n < 9600; ++n)
    {
        const double x = 0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * n / 48000.0);
        input.push_back (x);
        const auto bias = biasBlock (16, 0.204, phase);
        const double y = stage.process (x, bias.data(), 16, 1, tapeStock (0), 0.2058 * 1.0, 0.0);
        // The first 4800 samples are left out so the start-up does not count, which also keeps n -
        // delay from going negative. The 4800 measured samples hold 100 whole periods of the tone.
        if (n >= 4800)
        {
            dot += y * input[(size_t) (n - delay)];
            inPower += input[(size_t) (n - delay)] * input[(size_t) (n - delay)];
            outPower += y * y;
        }
    }
    // Normalised by both powers, so it judges the shape alone: 1 is the same wave at any gain. The
    // level is judged by gainDb.
    const double correlation = dot / std::sqrt (inPower * outPower);
    EXPECT_GT (correlation, 0.95);
    // The sums are powers, hence 10 rather than 20 times the logarithm.
    const double gainDb = 10.0 * std::log10 (outPower / inPower);
    EXPECT_GT (gainDb, -12.0);
    EXPECT_LT (gainDb, 6.0);
}

TEST (MagneticStage, LinearDelayIsAFewSamples)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        MagneticStage stage;
        stage.design (rate);
        EXPECT_GT (stage.linearDelay(), 7.0) << rate;
        EXPECT_LT (stage.linearDelay(), 12.0) << rate;
    }
}

// The paired solver is arranged for speed (its operations grouped differently), so it may differ
// from the plain one by rounding only; its baseline and AVX2 builds must agree exactly. Hot cases
// drive the magnetisation into its +-1 hold, where the paired solver takes a separate path.
TEST (MagneticStage, PairMatchesTwoSingleStages)
{
    struct Case { double rate; int factor; int stock; double drive, level; };
    const Case cases[] = {
        { 48000.0, 8, 1, 0.3, 1.0 },  { 48000.0, 16, 0, 0.2, 0.5 }, { 48000.0, 16, 2, 1.0, 3.0 },
        { 48000.0, 8, 0, 2.5, 3.0 },  { 22050.0, 16, 2, 0.4, 1.0 }, { 96000.0, 4, 1, 2.0, 2.0 },
        { 48000.0, 16, 0, 50.0, 1.0 }, { 48000.0, 8, 2, 50.0, 1.0 },   // field slams between the +-3 rails
    };
    // The baseline path comes first because the exact comparison below takes it as the reference;
    // AVX2 joins only where runsSimdPath allows it.
    std::vector<jx::SimdPath> paths { jx::SimdPath::baseline };
    if (jx::runsSimdPath (jx::SimdPath::avx2))
        paths.push_back (jx::SimdPath::avx2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, G " << c.factor << ", stock " << c.stock << ", drive "
                                         << c.drive);
        MagneticStage a, b;
        a.design (c.rate);
        b.design (c.rate);
        // The stages for path p sit at 2p (left) and 2p + 1 (right): baseline at 0 and 1, AVX2 at
        // 2 and 3. Each path has its own, since a stage carries its magnetisation from sample to
        // sample.
        std::vector<MagneticStage> pairs (2 * paths.size());
        for (size_t p = 0; p < paths.size(); ++p)
            for (size_t s = 0; s < 2; ++s)
            {
                pairs[2 * p + s].design (c.rate);
                pairs[2 * p + s].setSimdPath (paths[p]);
            }
        const int subSteps = a.subStepsFor (c.factor);
        const auto& stock = tapeStock (c.stock);
        int phase = 0;
        for (int n = 0; n < 2000; ++n)
        {
            const auto bias = biasBlock (c.factor * subSteps, stock.biasLevel, phase);
            // The two channels get different signals, as well as different last arguments (0.05
            // and -0.04), so swapped or shared channel state cannot go unnoticed.
            const double inL = c.level * std::sin (n * 0.1), inR = -c.level * std::cos (n * 0.07);
            const double ya = a.process (inL, bias.data(), c.factor, subSteps, stock, c.drive, 0.05);
            const double yb = b.process (inR, bias.data(), c.factor, subSteps, stock, c.drive, -0.04);
            for (size_t p = 0; p < paths.size(); ++p)
            {
                // processPair replaces its inputs with the outputs, so each path starts from fresh
                // copies.
                double xl = inL, xr = inR;
                MagneticStage::processPair (pairs[2 * p], pairs[2 * p + 1], xl, xr, bias.data(), c.factor, subSteps,
                                            stock, c.drive, 0.05, -0.04);
                ASSERT_NEAR (xl, ya, 1.0e-9) << n;
                ASSERT_NEAR (xr, yb, 1.0e-9) << n;
                if (p > 0)
                {
                    // Compared at each sample and without tolerance, so the first step at which
                    // the two paths part is the one reported.
                    ASSERT_EQ (pairs[2 * p].magnetisation(), pairs[0].magnetisation()) << n;
                    ASSERT_EQ (pairs[2 * p + 1].magnetisation(), pairs[1].magnetisation()) << n;
                }
            }
        }
    }
}
} // namespace
