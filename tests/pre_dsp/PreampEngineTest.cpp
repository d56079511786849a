/*
 * Drives the preamp engine directly at 96 kHz, without a processor. Each test prepares engines
 * with a law, source and gain, then feeds them samples and compares the output or the derived
 * values: effective gain, tolerances, stress and flux. configure() changes a prepared engine,
 * gliding to the new settings or landing on them at once, as its second argument says. The last
 * two tests take per-sample output, or the plain SIMD path, as the reference and demand the same
 * bits from the block, pair and AVX2 paths.
 */
#include "plugins/pre/dsp/PreampEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::pre;

namespace
{
constexpr double rate = 96000.0;

PreampConfig configOf (int law, int source, double gain, bool lowImpedance = false)
{
    // Unit, pair, cal, iron and rail keep their PreampConfig defaults; tests that need others set
    // them on the result.
    PreampConfig c;
    c.law = law;
    c.source = source;
    c.gain = gain;
    c.lowImpedance = lowImpedance;
    return c;
}

/** A 1 kHz sine through a rested engine; the gain of the last half, in dB. */
double measuredGainDb (PreampEngine& engine, double amplitude, int samples = 48000)
{
    // Squares are summed over the second half alone, so settling at the start does not count. A
    // cycle is 96 samples, so the default 24000 counted samples hold 250 whole cycles. The engine
    // is taken by reference and keeps its state, which is why other tests also call this just to
    // drive it.
    double in = 0.0, out = 0.0;

    for (int i = 0; i < samples; ++i)
    {
        const double x = amplitude * std::sin (2.0 * std::numbers::pi * 1000.0 * i / rate);
        const double y = engine.processSample (x);

        if (i >= samples / 2)
        {
            in += x * x;
            out += y * y;
        }
    }

    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (PreampEngine, EachLawSetsItsEffectiveGainAndASmallSignalGetsIt)
{
    struct Case { int law, source; bool lowZ; double gain, effectiveDb; const char* what; };
    // Each law rounds, clamps and offsets the gain in its own way. Class A rounds to 5 dB steps
    // and takes 50 off for mic: 63 becomes 65, then 15. The op-amp line range starts at 14, which
    // counts as 0 dB, so 20 gives 6. Tube line positions lie at 10 + 6n and give 6n dB, so 40 is
    // position 5 and 30 dB.
    const std::vector<Case> cases {
        { precision, 1, false, 12.0, 12.0, "clean gain" },
        { precision, 1, false, 90.0, 80.0, "clamped to 80" },
        { classA, 1, false, 0.0, 0.0, "line, gain 0: unity" },
        { classA, 1, true, 0.0, 6.0, "Lo-Z adds 6 dB" },
        { classA, 0, false, 63.0, 15.0, "mic 63 steps to 65" },
        { classA, 1, false, 3.7, 5.0, "5 dB steps" },
        { opAmp, 1, false, 20.0, 6.0, "line 20" },
        { opAmp, 1, false, 10.0, 0.0, "line 10 clamped to 14" },
        { opAmp, 0, false, 20.0, -30.0, "mic 20 clamped to 34" },
        { tube, 1, false, 40.0, 30.0, "line 40: position 5" },
        { tube, 1, false, 13.0, 6.0, "13 is half a step: rounds up to position 1" },
        { tube, 0, false, 40.0, 16.0, "mic 40" },
        { porta, 1, false, 60.0, 50.0, "clamped to 50" },
        { porta, 0, false, 8.0, 8.0, "either source" },
    };

    for (const auto& c : cases)
    {
        PreampEngine engine;
        engine.prepare (rate, false, configOf (c.law, c.source, c.gain, c.lowZ));
        EXPECT_DOUBLE_EQ (engine.effectiveGain(), c.effectiveDb) << c.what;

        // Small enough for every stage to stay linear (mic laws see it 50 dB lower).
        const double amplitude = std::pow (10.0, (-40.0 - std::max (0.0, c.effectiveDb)) / 20.0);
        // With an effective gain of 30 dB the input is at -70 dB and the output near -40. For a
        // negative gain the input stays at -40, since max() keeps it from being raised.
        EXPECT_NEAR (measuredGainDb (engine, amplitude), c.effectiveDb, 0.25) << c.what;
    }
}

TEST (PreampEngine, ClassAStagesFollowTheGainSwitch)
{
    PreampEngine lineZero, lowZ;
    lineZero.prepare (rate, false, configOf (classA, 1, 0.0));
    lowZ.prepare (rate, false, configOf (classA, 1, 0.0, true));

    EXPECT_DOUBLE_EQ (lineZero.impedanceFactor(), 2.0);
    EXPECT_DOUBLE_EQ (lowZ.impedanceFactor(), 4.0);
    EXPECT_NEAR (lowZ.inputTransformer.scale / lineZero.inputTransformer.scale, 1.4, 1e-12);

    // Low impedance lowers the input corner to 28 kHz, well within the 48 kHz band.
    const auto response = [] (PreampBiquad filter, double f)
    {
        // The filter is a copy, so resetting and running it leaves the engine's own filter as it
        // was.
        filter.reset();
        double peak = 0.0;

        for (int i = 0; i < 9600; ++i)
        {
            const double y = filter.process (std::sin (2.0 * std::numbers::pi * f * i / rate));
            if (i > 4800)
                peak = std::max (peak, std::abs (y));
        }

        return peak;
    };

    EXPECT_LT (response (lowZ.inputLowPass, 40000.0), response (lineZero.inputLowPass, 40000.0));
}

TEST (PreampEngine, OpAmpSlewsAtMostItsRatePerSample)
{
    PreampEngine engine;
    engine.prepare (rate, false, configOf (opAmp, 1, 45.0));

    // A full-scale square drives the stage about 100 V either way; the slew limiter moves at
    // most 3.9 V/us (40.625 V per sample at 96 kHz), so the output needs three samples to
    // cross zero where an unlimited stage would flip at once.
    for (int i = 0; i < 200; ++i)
        engine.processSample (-1.0);

    std::vector<double> afterFlip;

    for (int i = 0; i < 6; ++i)
        afterFlip.push_back (engine.processSample (1.0));

    // From about -100 V, steps of 40.6 V lead to -59.4, then -18.8, then +21.9, so the sign
    // changes on the third sample.
    EXPECT_LT (afterFlip[0], 0.0);
    EXPECT_LT (afterFlip[1], 0.0);
    EXPECT_GT (afterFlip[2], 0.0);
    EXPECT_GT (afterFlip[5], 0.0);
}

TEST (PreampEngine, UnitOneIsNominalAndPairDriftMovesOnlyTheRightChannel)
{
    PreampConfig config = configOf (classA, 1, 0.0);
    config.pair = 0.5;

    PreampEngine left, right;
    left.prepare (rate, false, config);
    right.prepare (rate, true, config);

    EXPECT_EQ (left.tolerances(), (std::array { 1.0, 1.0, 1.0, 1.0 }));

    // Halfway from unit 1 to its partner unit 3: the geometric mean.
    const auto partner = unitTolerances (3);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (right.tolerances()[i], std::sqrt (partner[i]), 1e-12) << i;

    // At pair 1 the right engine lands on its partner exactly, hence the exact comparison. The
    // partner is two units on, wrapping after 8, so 7 leads to 1. Passing true makes configure()
    // take effect at once, without running audio.
    config.pair = 1.0;
    config.unit = 7;
    right.configure (config, true);
    EXPECT_EQ (right.tolerances(), unitTolerances (1)) << "unit 7 pairs with unit 1";
}

TEST (PreampEngine, GlidesAfterAPrepareAndSnapsOnReload)
{
    PreampEngine engine;
    engine.prepare (rate, false, configOf (precision, 1, 0.0));

    engine.configure (configOf (precision, 1, 20.0), false);
    const double first = engine.processSample (1.0);
    // The target is a factor of 10, so a first sample just above 1 shows the glide has begun from
    // the old gain. The snap to -20 dB must give 0.1 on its first sample.
    EXPECT_GT (first, 1.0);
    EXPECT_LT (first, 1.1) << "a gain change glides";

    engine.configure (configOf (precision, 1, -20.0), true);
    EXPECT_NEAR (engine.processSample (1.0), 0.1, 1e-9) << "snap lands at once";
}

TEST (PreampEngine, StressAndFluxRestAtZeroAndRiseWithDrive)
{
    for (int law : { classA, opAmp, tube, porta })
    {
        PreampEngine engine;
        engine.prepare (rate, false, configOf (law, 1, 50.0));
        EXPECT_EQ (engine.stressPeak(), 0.0) << law;
        EXPECT_NEAR (engine.fluxDeviation(), 0.0, 1e-12) << "law " << law << ": a core at rest reads 0";

        // Run for its effect on the engine; the returned gain is not used. The peak is then held
        // until clearStressPeak() puts it back to exactly 0. Porta is the exception for flux,
        // which stays at exactly 0 however hard it is driven.
        measuredGainDb (engine, 0.9, 9600);
        EXPECT_GT (engine.stressPeak(), 0.5) << law;

        if (law != porta)
            EXPECT_GT (engine.fluxDeviation(), 0.0) << law;
        else
            EXPECT_EQ (engine.fluxDeviation(), 0.0);

        engine.clearStressPeak();
        EXPECT_EQ (engine.stressPeak(), 0.0);
    }
}

TEST (PreampEngine, OutOfRangeSettingsAreHeldAndAnUnknownLawIsSilent)
{
    // Each field lies far outside its range and must be held at the nearest end. The gain stops at
    // 80, less 50 for mic, so 30 dB. Unit 99 becomes 8, and pair -3 becomes 0: a right-hand engine
    // with exactly unit 8's tolerances has not drifted at all.
    PreampConfig wild = configOf (classA, 0, 1.0e6);
    wild.unit = 99;
    wild.pair = -3.0;
    wild.cal = 50.0;
    wild.iron = -1.0;
    wild.rail = 1.0e9;

    PreampEngine engine;
    engine.prepare (rate, true, wild);
    EXPECT_DOUBLE_EQ (engine.effectiveGain(), 80.0 - 50.0 + 5.0 * 0.0);   // mic top of range
    EXPECT_EQ (engine.tolerances(), unitTolerances (8));
    EXPECT_DOUBLE_EQ (engine.ironCurve(), 0.5);

    for (int i = 0; i < 4800; ++i)
        ASSERT_TRUE (std::isfinite (engine.processSample (std::sin (i * 0.1)))) << i;

    PreampEngine silent;
    // Law 7 matches none of the five laws, and its output must be exactly 0, not the input passed
    // through.
    silent.prepare (rate, false, configOf (7, 1, 0.0));

    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (silent.processSample (0.5), 0.0);
}

TEST (PreampEngine, ResetClearsStatesButKeepsTheSettings)
{
    PreampEngine engine;
    engine.prepare (rate, false, configOf (tube, 1, 58.0));
    measuredGainDb (engine, 0.3, 4800);

    engine.reset();
    EXPECT_EQ (engine.stressPeak(), 0.0);
    EXPECT_NEAR (engine.fluxDeviation(), 0.0, 1e-12);
    // 58 is tube position 8, so 48 dB, unchanged by the reset. Silence in must then give silence
    // out, as a leftover filter or core state would ring on at that gain.
    EXPECT_DOUBLE_EQ (engine.effectiveGain(), 48.0);
    EXPECT_NEAR (engine.processSample (0.0), 0.0, 1e-12);
}

TEST (PreampEngine, BlocksAndPairsGiveWhatSingleSamplesGive)
{
    // Gliding controls, drive into every clipper, a huge sample, odd block lengths and a
    // pair whose right engine drifts toward its partner unit.
    const auto signal = [] (int i, double sign)
    {
        return i == 1500 ? sign * 1.0e6 : sign * (1.2 * std::sin (0.013 * i) + 0.2 * std::sin (0.31 * i));
    };

    for (int law : { (int) precision, (int) classA, (int) opAmp, (int) tube, (int) porta, 7 })
    {
        PreampConfig config = configOf (law, 0, 45.0);
        config.unit = 3;
        config.pair = 0.5;

        PreampEngine singleLeft, singleRight, blockLeft, pairLeft, pairRight;
        singleLeft.prepare (rate, false, config);
        singleRight.prepare (rate, true, config);
        blockLeft.prepare (rate, false, config);
        pairLeft.prepare (rate, false, config);
        pairRight.prepare (rate, true, config);

        PreampConfig glide = config;
        glide.gain = 65.0;
        glide.cal = 2.5;
        glide.iron = 1.6;

        // The five engines get the same change before their first sample, so their glides run in
        // step and can be compared sample by sample.
        for (auto* engine : { &singleLeft, &singleRight, &blockLeft, &pairLeft, &pairRight })
            engine->configure (glide, false);

        std::vector<double> left, right, block, pairL, pairR;

        // Block lengths run 1, 4, 13, 40, 24, 73 and so on, so that blocks end at many different
        // places in the glide. The remainder plus 1 keeps each length between 1 and 97, never 0,
        // so the loop always advances, and min() cuts the last block to end at 3000.
        for (int i = 0, length = 1; i < 3000; i += length, length = length * 3 % 97 + 1)
        {
            const int n = std::min (length, 3000 - i);
            std::vector<double> b (n), l (n), r (n);

            for (int k = 0; k < n; ++k)
            {
                // The single-sample engines take their input from signal(), not from the buffers,
                // because the block calls overwrite those in place.
                left.push_back (singleLeft.processSample (signal (i + k, 1.0)));
                right.push_back (singleRight.processSample (signal (i + k, -1.0)));
                b[(size_t) k] = l[(size_t) k] = signal (i + k, 1.0);
                r[(size_t) k] = signal (i + k, -1.0);
            }

            blockLeft.processBlock (b.data(), n);
            PreampEngine::processPair (pairLeft, pairRight, l.data(), r.data(), n);
            block.insert (block.end(), b.begin(), b.end());
            pairL.insert (pairL.end(), l.begin(), l.end());
            pairR.insert (pairR.end(), r.begin(), r.end());
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (block[i], left[i]) << "law " << law << " at " << i;
            ASSERT_EQ (pairL[i], left[i]) << "law " << law << " at " << i;
            ASSERT_EQ (pairR[i], right[i]) << "law " << law << " at " << i;
        }

        // The meters are compared as well, since matching audio alone would not show a block path
        // that tracks its peaks differently.
        EXPECT_EQ (blockLeft.stressPeak(), singleLeft.stressPeak()) << law;
        EXPECT_EQ (pairRight.stressPeak(), singleRight.stressPeak()) << law;
        EXPECT_EQ (pairRight.fluxDeviation(), singleRight.fluxDeviation()) << law;
    }

    // Engines of different laws in one pair each run their own.
    PreampEngine a, b, aAlone, bAlone;
    a.prepare (rate, false, configOf (classA, 1, 10.0));
    aAlone.prepare (rate, false, configOf (classA, 1, 10.0));
    b.prepare (rate, true, configOf (tube, 1, 40.0));
    bAlone.prepare (rate, true, configOf (tube, 1, 40.0));
    std::vector<double> x (200), y (200);

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = y[i] = 0.5 * std::sin (0.05 * (double) i);

    PreampEngine::processPair (a, b, x.data(), y.data(), (int) x.size());

    for (size_t i = 0; i < x.size(); ++i)
    {
        // processPair() has replaced the input in x and y with output, so it is computed again by
        // the same expression.
        const double in = 0.5 * std::sin (0.05 * (double) i);
        ASSERT_EQ (x[i], aAlone.processSample (in)) << i;
        ASSERT_EQ (y[i], bAlone.processSample (in)) << i;
    }
}

TEST (PreampEngine, EveryInstructionSetGivesTheSameBits)
{
    if (! jx::runsSimdPath (jx::SimdPath::avx2))
        GTEST_SKIP() << "this processor runs the plain path only";

    for (int law : { (int) precision, (int) classA, (int) opAmp, (int) tube, (int) porta })
    {
        PreampConfig config = configOf (law, 0, 55.0);
        config.unit = 5;
        config.pair = 0.3;

        std::array<PreampEngine, 2> plain, wide;

        for (size_t c = 0; c < 2; ++c)
        {
            plain[c].prepare (rate, c == 1, config);
            wide[c].prepare (rate, c == 1, config);
            plain[c].setSimdPath (jx::SimdPath::baseline);
            wide[c].setSimdPath (jx::SimdPath::avx2);
        }

        // Without this check a refused request would leave both sides on the plain path, and the
        // test would compare that path with itself.
        ASSERT_EQ (wide[0].getSimdPath(), jx::SimdPath::avx2);

        // An odd length leaves a remainder for any loop that takes an even number of samples at a
        // time.
        std::vector<double> pl (4001), pr (4001), wl, wr;

        for (size_t i = 0; i < pl.size(); ++i)
        {
            pl[i] = 1.5 * std::sin (0.011 * (double) i) + 0.3 * std::sin (0.37 * (double) i);
            // The right channel differs in sign and level, so swapped or mixed-up channels would
            // show.
            pr[i] = -0.7 * pl[i];
        }

        wl = pl;
        wr = pr;
        PreampEngine::processPair (plain[0], plain[1], pl.data(), pr.data(), (int) pl.size());
        PreampEngine::processPair (wide[0], wide[1], wl.data(), wr.data(), (int) wl.size());

        for (size_t i = 0; i < pl.size(); ++i)
        {
            ASSERT_EQ (wl[i], pl[i]) << "law " << law << " at " << i;
            ASSERT_EQ (wr[i], pr[i]) << "law " << law << " at " << i;
        }

        EXPECT_EQ (wide[1].stressPeak(), plain[1].stressPeak()) << law;
    }
}
