/*
 * Tests the colour stage, an amplifier with a triode and a class AB model followed by a
 * transformer, at 192 kHz. The first tests check the solved triode and the curve table made from
 * it, the next ones a single stage's output, meters and filter states. The last two compare the
 * faster forms: a pair against stages run alone, then two pairs at once against that pair form, so
 * the second relies on the first. Stages carry state from sample to sample, so each comparison
 * starts from freshly prepared ones.
 */
#include "plugins/opto/dsp/OptoColorStage.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <vector>
#include <limits>
#include <cstring>

using namespace jx::opto;
using jx::SimdPath;
using jx::runsSimdPath;

namespace
{
constexpr double rate = 192000.0;

OptoColorStage preparedStage()
{
    OptoColorStage stage;
    stage.prepare (rate);
    return stage;
}

TEST (OptoColorStage, TriodeSettlesAtItsOperatingPoint)
{
    const auto bias = triodeOperatingPoint();
    // The three figures fit together: 0.8559 V at 0.5706 mA is 1.5 kΩ at the cathode, and the 250
    // - 124.47 V dropped above the plate at the same current is 220 kΩ.
    EXPECT_NEAR (bias.cathodeVolts, 0.8559, 0.0005);
    EXPECT_NEAR (bias.plateVolts, 124.47, 0.01);
    EXPECT_NEAR (bias.plateMilliamps, 0.5706, 0.0005);
    // The solver takes the grid voltage as seen from the cathode, so with no signal that is minus
    // the cathode voltage.
    EXPECT_NEAR (solvePlateVoltage (-bias.cathodeVolts), bias.plateVolts, 1.0e-9);
}

TEST (OptoColorStage, PlateVoltageFallsAsTheGridOpens)
{
    EXPECT_GT (solvePlateVoltage (-2.0), solvePlateVoltage (-1.0));
    EXPECT_GT (solvePlateVoltage (-1.0), solvePlateVoltage (0.0));
    EXPECT_NEAR (solvePlateVoltage (-50.0), 250.0, 0.01) << "cut off: no current, the plate sits at the supply";
}

TEST (OptoColorStage, TableIsTheNormalisedClosedLoopCurve)
{
    const auto stage = preparedStage();
    EXPECT_NEAR (stage.inputRange, 26.645, 0.002);
    // Entry 512 of the 1025 is zero input, 0 and 1024 are minus and plus inputRange. The ends
    // differ, -18.66 against 18.31, because the curve is not symmetric.
    EXPECT_NEAR (stage.table[512], 0.0f, 1.0e-6f);
    EXPECT_NEAR (stage.table[0], -18.66f, 0.01f);
    EXPECT_NEAR (stage.table[1024], 18.31f, 0.01f);

    // Slope 1 at the centre; monotonic everywhere.
    const double step = 2.0 * stage.inputRange / 1024.0;
    // A central difference spans two steps, hence the 2: one step is 2 · 26.645 / 1024, about
    // 0.052.
    EXPECT_NEAR ((stage.table[513] - stage.table[511]) / (2.0 * step), 1.0, 1.0e-4);
    for (size_t j = 1; j < stage.table.size(); ++j)
        EXPECT_GE (stage.table[j], stage.table[j - 1]) << j;
}

TEST (OptoColorStage, SilenceStaysSilentWithEveryStateAtRest)
{
    for (const bool classAB : { false, true })
    {
        auto stage = preparedStage();
        // The controls are given in the order drive, iron amount, class AB.
        const OptoColorControls controls { 1.68f, 1.0f, classAB };

        // Exactly zero, not nearly: a small offset at rest would also move the filter and core
        // states checked below.
        for (int i = 0; i < 1000; ++i)
            EXPECT_EQ (stage.process (0.0f, controls), 0.0f);

        EXPECT_EQ (stage.driveEnvelope, 0.0);
        EXPECT_EQ (stage.squareMean, 0.0);
        EXPECT_EQ (stage.driveMeter, 0.0);
        EXPECT_EQ (stage.core.magnetisation, 0.0);
        EXPECT_EQ (stage.topState, 0.0);
    }
}

TEST (OptoColorStage, SmallSignalsPassAtUnityGain)
{
    for (const bool classAB : { false, true })
    {
        auto stage = preparedStage();
        const OptoColorControls controls { 1.0f, 0.0f, classAB };
        // Checked on the very first sample of a fresh stage, within 2 % of the input, with the
        // iron off so that only the amplifier counts.
        EXPECT_NEAR (stage.process (0.001f, controls), 0.001f, 0.00002f) << classAB;
    }
}

TEST (OptoColorStage, DriveBelowTheFloorActsAsTheFloor)
{
    for (const bool classAB : { false, true })
    {
        auto floored = preparedStage();
        auto zero = preparedStage();
        for (int i = 0; i < 200; ++i)
        {
            // The stages build up state over the 200 samples, so an exact match on each one means
            // drive 0 is treated as 0.1 throughout and not just in the output gain.
            const float x = 0.8f * (float) std::sin (0.01 * i);
            EXPECT_EQ (zero.process (x, { 0.0f, 0.5f, classAB }), floored.process (x, { 0.1f, 0.5f, classAB }));
        }
    }
}

TEST (OptoColorStage, TriodeOutputIsBoundedByTheTableEnds)
{
    auto stage = preparedStage();
    const OptoColorControls controls { 1.0f, 0.0f, false };
    // At drive 1 the table's values come back divided by 18, so the output has to stay between
    // about -18.66 / 18 = -1.037 and 18.31 / 18 = 1.017 even for an input of 1000.
    const float driveGain = 18.0f;

    for (const float x : { 100.0f, -100.0f, 1000.0f, -1000.0f })
    {
        const float y = stage.process (x, controls);
        EXPECT_GE (y, stage.table[0] / driveGain - 1.0e-6f) << x;
        EXPECT_LE (y, stage.table[1024] / driveGain + 1.0e-6f) << x;
    }
}

TEST (OptoColorStage, IronZeroLeavesTheAmplifierAlone)
{
    // Same amplifier state in both; only the transformer amount differs, so with iron 0 the
    // output must equal what the amplifier alone gives: identical to another iron-0 stage whose
    // transformer filters have been disturbed.
    auto clean = preparedStage();
    auto disturbed = preparedStage();
    disturbed.lowBand = 0.3;
    disturbed.subsonicState = -0.2;
    disturbed.topState = 0.1;
    disturbed.core.magnetisation = 50000.0;

    for (int i = 0; i < 500; ++i)
    {
        const float x = 0.5f * (float) std::sin (0.003 * i);
        // An exact match: the disturbed filter and core states have to be left out altogether,
        // since even a faint share of them would change the float output.
        EXPECT_EQ (clean.process (x, { 1.68f, 0.0f, false }), disturbed.process (x, { 1.68f, 0.0f, false }));
    }
}

TEST (OptoColorStage, FullIronCutsSubsonicsAndSaturatesTheLows)
{
    auto stage = preparedStage();
    const OptoColorControls iron { 1.0f, 1.0f, false };
    float y = 0.0f;

    // A held offset decays through the 10 Hz low cut.
    for (int i = 0; i < (int) (rate * 0.5); ++i)
        y = stage.process (0.01f, iron);

    // A first-order cut at 10 Hz has a time constant of 1 / (2π · 10), about 16 ms. Half a second
    // is some 31 of these, so the bound of a tenth of the offset leaves plenty of room.
    EXPECT_LT (std::abs (y), 0.001f);
    // The flux still reads above zero here, although the output has decayed.
    EXPECT_GT (stage.fluxMeter(), 0.0);
    EXPECT_LE (stage.fluxMeter(), 1.0);
}

TEST (OptoColorStage, DriveMeterFollowsTheLevel)
{
    for (const bool classAB : { false, true })
    {
        auto quiet = preparedStage();
        auto loud = preparedStage();
        for (int i = 0; i < 20000; ++i)
        {
            // With drive counted in, the two signals are (1.0 · 8) / (0.01 · 1.68), about 476
            // times apart. The run of 20000 samples is roughly 104 ms, or 104 periods.
            const double s = std::sin (2.0 * M_PI * 1000.0 * i / rate);
            quiet.process ((float) (0.01 * s), { 1.68f, 0.5f, classAB });
            loud.process ((float) (1.0 * s), { 8.0f, 0.5f, classAB });
        }
        EXPECT_LT (quiet.driveMeter, loud.driveMeter);
        EXPECT_LE (loud.driveMeter, 1.0);
    }
}
} // namespace

namespace
{
TEST (OptoColorStage, PairedStagesGiveWhatEachGivesAlone)
{
    // Bit for bit, also across runs of any length (the state carried between them) and for
    // samples out of range; the broken ones come last since they poison both forms alike.
    constexpr int total = 4000;
    std::vector<float> inLeft (total), inRight (total);

    for (int i = 0; i < total; ++i)
    {
        inLeft[(size_t) i] = 0.9f * (float) std::sin (0.002 * i);
        inRight[(size_t) i] = 0.4f * (float) std::sin (0.0031 * i + 1.0);
    }

    // A large but finite sample in each channel, one apart, then an infinity and a NaN near the
    // end. At any one position only one channel is hit, so a leak into the other would show.
    inLeft[3000] = 40.0f;
    inRight[3001] = -1.0e30f;
    inLeft[3990] = std::numeric_limits<float>::infinity();
    inRight[3995] = std::numeric_limits<float>::quiet_NaN();

    // Compares bits because a NaN is unequal even to itself, while == would also let 0 and -0 pass
    // as the same.
    const auto sameBits = [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; };

    for (const bool classAB : { false, true })
    {
        auto left = preparedStage(), right = preparedStage(), aloneL = preparedStage(), aloneR = preparedStage();
        const OptoColorControls controls { 2.5f, 0.9f, classAB };
        // The paired forms work in place, so they get copies and the lone stages can read the
        // untouched inputs later.
        auto outLeft = inLeft, outRight = inRight;
        const auto sameState = [] (double x, double y) { return std::memcmp (&x, &y, sizeof (double)) == 0; };

        // Up to the non-finite samples, then the rest: the state (finer than the float samples)
        // is compared where it is still a number.
        for (const auto [from, to] : { std::pair { 0, 3990 }, std::pair { 3990, total } })
        {
            // Run lengths go 1, 4, 13, 40, 121, 364 and then 1092 % 517 + 1 = 59, so the blocks
            // have many sizes. Each range starts with a run of 1, which takes the single-sample
            // form, and the last run is cut to fit.
            for (int start = from, run = 1; start < to; start += run, run = run * 3 % 517 + 1)
            {
                const int length = std::min (run, to - start);
                if (length == 1)
                    OptoColorStage::processPair (left, right, outLeft[(size_t) start], outRight[(size_t) start], controls);
                else
                    OptoColorStage::processPairBlock (left, right, outLeft.data() + start, outRight.data() + start, length, controls);
            }

            for (int i = from; i < to; ++i)
            {
                // The lone stages catch up over the same range once the pair has finished it, and
                // keep their state for the next range.
                const float yl = aloneL.process (inLeft[(size_t) i], controls), yr = aloneR.process (inRight[(size_t) i], controls);
                ASSERT_TRUE (sameBits (outLeft[(size_t) i], yl)) << i << ": " << outLeft[(size_t) i] << " vs " << yl;
                ASSERT_TRUE (sameBits (outRight[(size_t) i], yr)) << i << ": " << outRight[(size_t) i] << " vs " << yr;
            }

            for (const auto& [paired, alone] : { std::pair { &left, &aloneL }, std::pair { &right, &aloneR } })
            {
                EXPECT_TRUE (sameState (paired->core.magnetisation, alone->core.magnetisation)) << to;
                EXPECT_TRUE (sameState (paired->driveMeter, alone->driveMeter)) << to;
                EXPECT_TRUE (sameState (paired->lowBand, alone->lowBand)) << to;
                EXPECT_TRUE (sameState (paired->topState, alone->topState)) << to;
                EXPECT_TRUE (sameState (paired->subsonicState, alone->subsonicState)) << to;
            }
        }
    }
}
TEST (OptoColorStage, TwoPairsAtOnceGiveWhatEachPairGives)
{
    // On every path the processor runs: two pairs side by side, and four lanes at once.
    for (const auto path : { SimdPath::baseline, SimdPath::avx2 })
    {
        // A machine that cannot run a path leaves it out, so a pass there covers only the paths it
        // has.
        if (! runsSimdPath (path))
            continue;

        SCOPED_TRACE (path == SimdPath::avx2 ? "four lanes" : "two pairs");
        // Two slots side by side may run different models; neither may leak into the other.
        const OptoColorControls triode { 3.0f, 0.8f, false }, classAB { 6.0f, 0.3f, true };
        std::array<OptoColorStage, 4> together { preparedStage(), preparedStage(), preparedStage(), preparedStage() };
        // Copied after preparation, so both sets start from the same state.
        auto apart = together;

        constexpr int total = 3000;
        std::array<std::vector<float>, 4> signals, expected;
        for (size_t s = 0; s < 4; ++s)
        {
            signals[s].resize (total);
            // The stages get different levels, 0.3, 0.5, 0.7 and 0.9, and different frequencies,
            // so lanes that were swapped or mixed could not give the expected signals.
            for (int i = 0; i < total; ++i)
                signals[s][(size_t) i] = (0.3f + 0.2f * (float) s) * (float) std::sin (0.003 * (double) (s + 1) * i);
            expected[s] = signals[s];
        }

        // The lengths go 1, 6, 31, 156 and then 780 % 301 + 1 = 179, so blocks do not keep to
        // multiples of the lane count and the state has to carry over between them.
        for (int start = 0, run = 1; start < total; start += run, run = run * 5 % 301 + 1)
        {
            const int length = std::min (run, total - start);
            const auto at = [start] (std::vector<float>& v) { return v.data() + start; };

            OptoColorStage::processTwoPairBlocks ({ together[0], together[1], at (signals[0]), at (signals[1]), triode },
                                                  { together[2], together[3], at (signals[2]), at (signals[3]), classAB },
                                                  length, path);
            // The reference runs the same blocks with each pair on its own, and with the controls
            // that pair had above.
            OptoColorStage::processPairBlock (apart[0], apart[1], at (expected[0]), at (expected[1]), length, triode);
            OptoColorStage::processPairBlock (apart[2], apart[3], at (expected[2]), at (expected[3]), length, classAB);
        }

        for (size_t s = 0; s < 4; ++s)
        {
            // Whole signals are compared, exactly, so a single sample that differs in any block
            // fails the stage.
            EXPECT_EQ (signals[s], expected[s]) << "stage " << s;
            EXPECT_EQ (together[s].core.magnetisation, apart[s].core.magnetisation) << "stage " << s;
            EXPECT_EQ (together[s].squareMean, apart[s].squareMean) << "stage " << s;
        }
    }
}
} // namespace
