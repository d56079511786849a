#include "MuReferenceStage.h"
#include "MuTestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

using namespace jx::mu;
using namespace mutest;

TEST (MuStage, RestsAtTheDatasheetOperatingPointAt96k)
{
    MuStage stage;
    stage.prepareForRate (rate);

    const double cathode = stage.solveCathode (-7.2);
    EXPECT_NEAR (cathode, 4.00, 0.01);
    EXPECT_NEAR (stage.plateCurrent (-7.2 - cathode) * 1000.0, 10.07, 0.01);
    EXPECT_NEAR (stage.gm0 * 1000.0, 0.760, 0.001);
    EXPECT_NEAR (stage.smallSignalGain, 3.04, 0.01);
    EXPECT_NEAR (stage.bypassTau, 0.110, 0.001);
    EXPECT_NEAR (stage.prepare (rate), cathode, 1.0e-12) << "prepare returns the rest cathode";
}

TEST (MuStage, SettleLeavesNoGainReductionAndSilenceStaysSilent)
{
    for (const double imbalance : { 0.0, 0.08 * 1.13 })
    {
        SCOPED_TRACE (imbalance);
        MuStage stage;
        stage.prepareForRate (rate);
        stage.imbalance = imbalance;
        stage.settle();

        EXPECT_EQ (stage.controlVolts, stage.gridBias);
        EXPECT_EQ (stage.gainReductionDb(), 0.0);

        // An unbalanced pair draws a constant difference current; settling presets the core and
        // the DC blocker to it, so the output starts at rest too.
        double peak = 0.0;
        for (int i = 0; i < 4800; ++i)
            peak = std::max (peak, std::abs (stage.process (0.0)));

        if (imbalance == 0.0)
            EXPECT_EQ (peak, 0.0);
        else
            EXPECT_LT (peak, 1.0e-4);
    }
}

TEST (MuStage, PlateCurrentTableReadsItsEndsOutsideItsRange)
{
    MuStage stage;
    stage.prepareForRate (rate);

    EXPECT_EQ (stage.plateCurrent (-100.0), stage.plateCurrent (-90.0));
    EXPECT_EQ (stage.plateCurrent (5.0), stage.plateCurrentTable.back());
    EXPECT_EQ (stage.plateCurrent (0.0), stage.plateCurrentTable.back());
    EXPECT_EQ (stage.plateCurrent (std::numeric_limits<double>::quiet_NaN()), stage.plateCurrentTable.front());
    EXPECT_EQ (stage.tubeCurrent (0.0, -5.0), 0.0) << "no plate voltage, no current";

    // Remote cut-off: the current falls steadily towards the negative end.
    for (int i = 1; i < MuStage::tableSize; ++i)
        ASSERT_GE (stage.plateCurrentTable[(size_t) i], stage.plateCurrentTable[(size_t) i - 1]) << i;
}

TEST (MuStage, IronControlScalesTheCoreDrive)
{
    struct Case
    {
        double iron, ironBase, expectedAmount;
    };

    for (const auto& c : { Case { 1.0, 5.0, 5.0 }, Case { 2.0, 5.0, 30.0 }, Case { 2.0, 30.0, 180.0 },
                           Case { 0.5, 5.0, 2.5 }, Case { 0.0, 5.0, 1.0e-6 } })
    {
        MuStage stage;
        stage.ironValue = c.iron;
        stage.ironBase = c.ironBase;
        stage.updateIron();
        EXPECT_NEAR (stage.ironAmount, c.expectedAmount, 1.0e-9) << c.iron << " x " << c.ironBase;
    }
}

TEST (MuStage, BiasMovesSmoothlyAndATinyChangeSnaps)
{
    auto stage = settledStage();
    const double restGain = stage.smallSignalGain;

    stage.gridBiasTarget = stage.gridBias + 5.0e-5;
    stage.process (0.0);
    EXPECT_EQ (stage.gridBias, stage.gridBiasTarget);

    // A real move takes the 120 ms smoothing; hotter bias means more gain.
    stage.gridBiasTarget = -4.85;
    stage.process (0.0);
    EXPECT_GT (stage.gridBias, -7.2);
    EXPECT_LT (stage.gridBias, -7.0);

    for (int i = 0; i < 2 * (int) rate; ++i)
        stage.process (0.0);

    EXPECT_EQ (stage.gridBias, -4.85);
    EXPECT_GT (stage.smallSignalGain, restGain);
}

TEST (MuStage, LouderInputCompressesDeeper)
{
    double previousReduction = 0.0;

    for (const double amplitude : { 0.5, 2.0, 4.0, 8.0 })
    {
        auto stage = settledStage();
        runSine (stage, amplitude, 48000);
        const double reduction = -stage.gainReductionDb();
        EXPECT_GT (reduction, previousReduction) << amplitude;
        previousReduction = reduction;
    }

    EXPECT_GT (previousReduction, 6.0);
}

TEST (MuStage, ACopyCarriesTheWholeState)
{
    auto stage = settledStage();
    runSine (stage, 4.0, 9600);

    auto copy = stage;

    for (int i = 0; i < 4800; ++i)
    {
        const double x = sine (3.0, i, 440.0);
        ASSERT_EQ (stage.process (x), copy.process (x)) << i;
    }
}

TEST (MuStage, ProgramDependentPositionsHoldAfterLongPassages)
{
    // Positions 5 and 6 fill their reservoirs only under sustained signal: after a long loud
    // passage they release more slowly than after a short burst of the same level.
    for (const float position : { 4.0f, 5.0f })
    {
        SCOPED_TRACE (position);
        MuSlotControls controls;
        controls.timeconst = position;

        const auto reductionAfter = [&] (int loudSamples)
        {
            auto stage = settledStage ({}, controls);
            runSine (stage, 6.0, loudSamples);

            for (int i = 0; i < (int) rate; ++i)   // one second of silence
                stage.process (0.0);

            return -stage.gainReductionDb();
        };

        EXPECT_GT (reductionAfter (8 * (int) rate), reductionAfter ((int) (0.3 * rate)) + 0.2);
    }
}

TEST (MuStage, SurvivesAbsurdInput)
{
    auto stage = settledStage();

    for (const double x : { 1.0e6, -1.0e6, 1.0e12, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity() })
        EXPECT_TRUE (std::isfinite (stage.process (x))) << x;

    stage.supplyFactor = -5.0;
    EXPECT_TRUE (std::isfinite (stage.process (1.0)));

    for (int i = 0; i < 4800; ++i)
        ASSERT_TRUE (std::isfinite (stage.process (sine (1.0, i))));
}

TEST (MuStage, PairedStepsMatchSingleStepsBitForBit)
{
    // Two differently set stages stepped side by side must give what each gives alone, through
    // bias moves, filtered and unfiltered sidechains, reservoirs, supply sag and broken input.
    struct Lane
    {
        MuSlotConfig config;
        MuSlotControls controls;
        double supply;
    };

    MuSlotControls hot;
    hot.bias = 0.8f;
    hot.schpf = 3.0f;
    hot.timeconst = 5.0f;
    hot.iron = 2.0f;
    MuSlotControls cold;
    cold.bias = -0.6f;
    cold.timeconst = 4.0f;
    cold.pair = 0.5f;

    const Lane lanes[] = { { {}, {}, 1.0 }, { { 6, 1, 0 }, hot, 0.93 }, { { 3, 0, 0 }, cold, 1.05 } };

    for (const auto& la : lanes)
        for (const auto& lb : lanes)
        {
            auto a = settledStage (la.config, la.controls);
            auto b = settledStage (lb.config, lb.controls);
            a.gridBiasTarget += 0.5;   // the bias smoothing runs during the test
            a.supplyFactor = la.supply;
            b.supplyFactor = lb.supply;
            auto singleA = a;
            auto singleB = b;

            for (int i = 0; i < 20000; ++i)
            {
                const double xa = i == 7000 ? std::numeric_limits<double>::quiet_NaN() : sine (i < 9000 ? 4.0 : 0.01, i);
                const double xb = sine (2.5, i, 310.0);
                const auto paired = MuStage::processPair (a, b, xa, xb);
                const double ya = singleA.process (xa);
                const double yb = singleB.process (xb);
                ASSERT_EQ (std::bit_cast<std::uint64_t> (paired[0]), std::bit_cast<std::uint64_t> (ya)) << i;
                ASSERT_EQ (std::bit_cast<std::uint64_t> (paired[1]), std::bit_cast<std::uint64_t> (yb)) << i;
            }

            EXPECT_EQ (a.controlVolts, singleA.controlVolts);
            EXPECT_EQ (b.sidechain.c3Volts, singleB.sidechain.c3Volts);
            EXPECT_EQ (a.gridBias, singleA.gridBias);
        }
}

TEST (MuStage, ARunOfSamplesMatchesSampleBySampleSteps)
{
    // The run keeps its state in registers and reads the settings once; on every instruction-set
    // path it must still give what processPair gives sample by sample, with and without the
    // Linked coupling, with one stage filtering its sidechain and the other not, with one bias
    // gliding, and with the supply moving under it.
    MuSlotControls filtered;
    filtered.schpf = 2.0f;
    filtered.timeconst = 5.0f;

    for (const auto path : { jx::SimdPath::baseline, jx::widestSimdPath() })
    {
        for (const bool linked : { false, true })
        {
            SCOPED_TRACE (linked);
            SCOPED_TRACE ((int) path);
            auto a = settledStage ({ 4, 0, 0 }, filtered);
            auto b = settledStage ({ 6, 1, 0 });
            a.gridBiasTarget += 0.3;   // a glides for most of the run, b stays put
            auto stepA = a;
            auto stepB = b;

            constexpr int n = 3000;
            std::vector<jx::DoublePair> in (n), out (n);
            std::vector<double> supply (n);

            for (int i = 0; i < n; ++i)
            {
                in[(size_t) i] = jx::pairOf (sine (i < 2000 ? 5.0 : 0.1, i), sine (3.0, i, 150.0));
                supply[(size_t) i] = 1.0 - 0.02 * (i / 2 % 7);
            }

            std::vector<jx::DoublePair> gains (n);
            const auto peak = MuStage::processPairRun (a, b, in.data(), out.data(), gains.data(), supply.data(), n,
                                                       linked, path);
            double peakA = 0.0, peakB = 0.0;

            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ (gains[(size_t) i][0], stepA.smallSignalGain) << i;
                ASSERT_EQ (gains[(size_t) i][1], stepB.smallSignalGain) << i;
                stepA.supplyFactor = stepB.supplyFactor = supply[(size_t) i];
                const auto y = MuStage::processPair (stepA, stepB, in[(size_t) i][0], in[(size_t) i][1]);
                peakA = std::max (peakA, stepA.gridCurrent);
                peakB = std::max (peakB, stepB.gridCurrent);

                if (linked)
                    stepA.controlVolts = stepB.controlVolts = std::min (stepA.controlVolts, stepB.controlVolts);

                ASSERT_EQ (std::bit_cast<std::uint64_t> (out[(size_t) i][0]), std::bit_cast<std::uint64_t> (y[0])) << i;
                ASSERT_EQ (std::bit_cast<std::uint64_t> (out[(size_t) i][1]), std::bit_cast<std::uint64_t> (y[1])) << i;
            }

            EXPECT_EQ (peak[0], peakA);
            EXPECT_EQ (peak[1], peakB);
            EXPECT_GT (peakA, 0.0) << "the loud part drives the grids";
            EXPECT_EQ (a.controlVolts, stepA.controlVolts);
            EXPECT_EQ (b.sidechain.c1Volts, stepB.sidechain.c1Volts);
            EXPECT_EQ (a.sidechain.hpfState, stepA.sidechain.hpfState);
            EXPECT_EQ (b.ironCore.magnetisation, stepB.ironCore.magnetisation);
            EXPECT_EQ (a.dcState, stepA.dcState);
            EXPECT_EQ (b.supplyFactor, stepB.supplyFactor);
            EXPECT_EQ (a.gridBias, stepA.gridBias);
            EXPECT_EQ (a.smallSignalGain, stepA.smallSignalGain);
            EXPECT_NE (a.gridBias, a.gridBiasTarget) << "still gliding at the end";
        }
    }
}

TEST (MuStage, SettlingTwiceGivesTheSameRestAndOtherTubesSettleOnTheirOwn)
{
    // The second settling at the same rate and bias takes the first one's rest state.
    const MuSlotConfig unit5 { 5, 0, 0 };
    const auto first = settledStage (unit5);
    const auto second = settledStage (unit5);
    EXPECT_EQ (second.cathodeVolts, first.cathodeVolts);
    EXPECT_EQ (second.differentialVolts, first.differentialVolts);
    EXPECT_EQ (second.dcState, first.dcState);
    EXPECT_NE (first.differentialVolts, 0.0) << "an unbalanced pair rests with a difference";

    // A tube of other constants never takes the standard tube's rest.
    MuStage other;
    other.perveance *= 1.2;
    other.prepareForRate (rate);
    other.imbalance = first.imbalance;
    other.gridBiasTarget = first.gridBiasTarget;
    other.settle();
    EXPECT_GT (other.cathodeVolts, first.cathodeVolts + 0.1);
}

TEST (MuStage, StaysWithinAMillionthOfFullScaleOfTheModelAsWritten)
{
    // The factory presets' slot settings and input trims, with program-like material: loud
    // bursts to charge the timing network, quiet passages to release it, bass through the core,
    // a rippling supply, and the bias moving at the start.
    struct Preset
    {
        const char* name;
        MuSlotConfig config;
        float timeconst, schpf, bias, iron, inputDb;
    };

    const Preset presets[] = {
        { "Manual Reference", { 1, 0, 0 }, 1, 0, 0.0f, 1.0f, 0 },  { "Drum Bus Glue", { 1, 0, 0 }, 0, 0, 0.0f, 1.0f, 8 },
        { "Mix Bus Breathe", { 1, 0, 0 }, 5, 2, 0.0f, 1.0f, 4 },   { "Mastering Gentle", { 1, 0, 0 }, 3, 2, 0.0f, 1.0f, 2 },
        { "Broadcast Slam", { 1, 1, 0 }, 0, 0, 0.0f, 1.0f, 12 },   { "Hot Bias Crunch", { 1, 0, 0 }, 1, 0, 0.7f, 1.0f, 8 },
        { "Worn Pair #6", { 6, 0, 0 }, 1, 0, 0.3f, 1.0f, 6 },      { "Dying Tubes", { 1, 0, 0 }, 1, 0, -1.0f, 1.0f, 10 },
        { "Iron Bloom", { 1, 1, 0 }, 1, 0, 0.0f, 2.0f, 8 },
    };

    for (const auto& p : presets)
    {
        SCOPED_TRACE (p.name);
        MuSlotControls controls;
        controls.timeconst = p.timeconst;
        controls.schpf = p.schpf;
        controls.iron = p.iron;

        // Prepared at the default bias, then moved to the preset's, as a host load does.
        ReferenceStage reference { settledStage (p.config, controls) };
        controls.bias = p.bias;
        MuStage spare;
        applySlotSettings (reference.stage, spare, p.config, controls);
        auto fast = reference.stage;

        // The processor feeds twice the input and scales the output back by twice the small-
        // signal gain: in those units full scale is 1.
        const double drive = 2.0 * std::pow (10.0, p.inputDb / 20.0);
        double worst = 0.0;

        for (int i = 0; i < (int) (1.5 * rate); ++i)
        {
            const double envelope = i < 0.4 * rate ? 0.9 : (i < 0.8 * rate ? 0.02 : 0.6);
            const double x = drive * envelope * (0.7 * sine (1.0, i, 55.0) + 0.3 * sine (1.0, i, 2350.0));
            const double supply = 1.0 - 0.01 * (1.0 + sine (1.0, i, 100.0));
            fast.supplyFactor = supply;
            reference.stage.supplyFactor = supply;

            const double difference = std::abs (fast.process (x) - reference.process (x));
            worst = std::max (worst, difference / (2.0 * reference.stage.smallSignalGain));
        }

        EXPECT_GT (-fast.gainReductionDb(), 1.0) << "the material compresses";
        EXPECT_LT (worst, 1.0e-6) << "-120 dB of full scale";
    }
}
