/*
 * Exercises the stereo engine that glides pots and crossfades between two complete circuit
 * instances. Settings go in through setParameters, audio through process or processBlock, and the
 * tests then look at the output, the ramps and the audible instance. The fixture covers one engine
 * fed with a continuous tone. The later tests run two engines on identical input and compare them:
 * samples against blocks, a pair against single engines, corrected networks against full rebuilds.
 * Those comparisons hold only if both engines get the same settings, input and injected faults at
 * the same sample.
 */
#include "plugins/kiv/dsp/PassiveEqEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace jx::kiv;

namespace
{
constexpr double rate = 48000.0;
// Valid for engines prepared at 48 kHz only; PrepareAgainRestartsWithoutGlide expects 3840 at 96
// kHz. It spans 1920 / 16 = 120 pot ticks.
constexpr int fadeLength = 1920;   // 40 ms at 48 kHz

double tone (int i)
{
    return 0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * i / rate) + 0.1 * std::sin (2.0 * std::numbers::pi * 3100.0 * i / rate);
}

// GoogleTest builds a new fixture for each test, so engine, settings and clock start afresh and no
// test depends on another's past.
class PassiveEqEngineTest : public ::testing::Test
{
protected:
    // The first settings after prepare take effect without a fade, so the tests begin with a
    // settled engine and whatever they apply next is a real change.
    void SetUp() override
    {
        engine->prepare (rate);
        engine->setParameters (settings);
    }

    // Runs n stereo frames of the test tone; returns the left outputs.
    std::vector<double> run (int n)
    {
        std::vector<double> out;
        // The clock runs on across calls, so consecutive runs form one unbroken tone and a step
        // between them comes from the engine, not from the input.
        for (int i = 0; i < n; ++i, ++clock)
        {
            double l = tone (clock), r = -tone (clock);
            engine->process (l, r, 2);
            out.push_back (l);
        }
        return out;
    }

    // Remembers what was applied, so that a test can copy the current settings and edit a single
    // control.
    void apply (PassiveEqSettings s)
    {
        settings = s;
        engine->setParameters (settings);
    }

    // Measures clicks as the largest difference between neighbouring samples. Fewer than two
    // samples give 0. The result means something only against the same measure taken on a steady
    // tone.
    static double largestStep (const std::vector<double>& y)
    {
        double largest = 0.0;
        for (size_t i = 1; i < y.size(); ++i)
            largest = std::max (largest, std::abs (y[i] - y[i - 1]));
        return largest;
    }

    std::unique_ptr<PassiveEqEngine> engine = std::make_unique<PassiveEqEngine>();
    PassiveEqSettings settings;
    int clock = 0;
};

TEST_F (PassiveEqEngineTest, FirstSettingsApplyAtOnce)
{
    // A new engine is needed because SetUp has already used up the first settings of the fixture's
    // own.
    auto fresh = std::make_unique<PassiveEqEngine>();
    fresh->prepare (rate);
    PassiveEqSettings s;
    s.lowBoost = 0.8;
    s.lowFreq = 0;
    s.termination = 2;
    fresh->setParameters (s);
    EXPECT_FALSE (fresh->isCrossfading());
    EXPECT_EQ (fresh->ramp (0).current, 0.8);
    EXPECT_EQ (fresh->ramp (0).remaining, 0);
    // The first index of channel is the circuit instance, the second the audio channel. Both
    // instances must carry the settings, not just the audible one.
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ (fresh->channel (k, 0).programNetwork.lowBoost, 0.8);
        EXPECT_EQ (fresh->channel (k, 1).programNetwork.lowFreq, 0);
        EXPECT_EQ (fresh->channel (k, 0).midGain, 9.3924);
    }
}

TEST_F (PassiveEqEngineTest, ResetPlaysWhatAFreshlyPreparedEngineWould)
{
    // A loud, changing past (a crossfade under way, cores magnetised), then reset.
    PassiveEqSettings boosted;
    boosted.lowBoost = 1.0;
    boosted.termination = 1;
    run (3000);
    apply (boosted);
    // 500 samples are well short of the 1920 of a fade, so the reset hits in the middle of it.
    run (500);
    ASSERT_TRUE (engine->isCrossfading());

    engine->reset();
    // After a reset the next settings count as first ones again; otherwise this call would start a
    // glide or a fade that the fresh engine does not have.
    engine->setParameters (boosted);
    auto fresh = std::make_unique<PassiveEqEngine>();
    fresh->prepare (rate);
    fresh->setParameters (boosted);

    EXPECT_FALSE (engine->isCrossfading());
    for (int i = 0; i < 4000; ++i)
    {
        // Both engines hear the tone from index 0, not from the fixture's clock, so the outputs
        // can be compared bit for bit.
        double l = tone (i), r = -tone (i), fl = l, fr = r;
        engine->process (l, r, 2);
        fresh->process (fl, fr, 2);
        ASSERT_EQ (l, fl) << "sample " << i;
        ASSERT_EQ (r, fr) << "sample " << i;
    }
}

TEST_F (PassiveEqEngineTest, PotsGlideInTicksWithoutACrossfade)
{
    run (100);
    auto s = settings;
    s.highBoost = 1.0;
    apply (s);
    EXPECT_FALSE (engine->isCrossfading());

    std::vector<double> seen;
    // Two ticks more than the glide needs, so that the landing on the target is seen as well.
    for (int i = 0; i < fadeLength + 32; ++i)
    {
        run (1);
        seen.push_back (engine->channel (engine->audibleInstance(), 0).programNetwork.highBoost);
        EXPECT_FALSE (engine->isCrossfading());
    }
    // Changes only every 16 samples, in equal steps, landing on the target after 40 ms.
    int changes = 0;
    for (size_t i = 1; i < seen.size(); ++i)
        if (seen[i] != seen[i - 1])
            ++changes;
    // From 0 to 1 in 120 steps of 1/120. The count begins at the second entry, so the first sample
    // after the change must still show the old value.
    EXPECT_EQ (changes, fadeLength / 16);
    EXPECT_EQ (seen.back(), 1.0);
    // Two readings 16 samples apart have exactly one tick between them, wherever the tick grid
    // stands after the 100 samples run before.
    EXPECT_NEAR (seen[16] - seen[0], 16.0 / fadeLength, 1.0e-12);
}

struct StructuralChange
{
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    void (*edit) (PassiveEqSettings&);
};

// Uses WithParamInterface because the fixture already derives from Test; TestWithParam would bring
// in a second Test base.
class StructuralChanges : public PassiveEqEngineTest, public ::testing::WithParamInterface<StructuralChange>
{
};

TEST_P (StructuralChanges, CrossfadeForFortyMilliseconds)
{
    run (500);
    auto s = settings;
    GetParam().edit (s);
    apply (s);
    EXPECT_TRUE (engine->isCrossfading());
    // While the fade runs, the audible instance is still the old one; the roles change when it
    // ends.
    const int before = engine->audibleInstance();
    // Pins the length to the sample: still fading after 1919 samples, finished after 1920.
    run (fadeLength - 1);
    EXPECT_TRUE (engine->isCrossfading());
    run (1);
    EXPECT_FALSE (engine->isCrossfading());
    EXPECT_NE (engine->audibleInstance(), before);
}

// An edit must differ from the default settings, or there is no change and no fade to time.
INSTANTIATE_TEST_SUITE_P (
    Engine, StructuralChanges,
    ::testing::Values (StructuralChange { "lowFreq", [] (PassiveEqSettings& s) { s.lowFreq = 0; } },
                       StructuralChange { "dipFreq", [] (PassiveEqSettings& s) { s.midDipFreq = 8; } },
                       StructuralChange { "unit", [] (PassiveEqSettings& s) { s.unit = 6; } },
                       StructuralChange { "termination", [] (PassiveEqSettings& s) { s.termination = 1; } },
                       StructuralChange { "feedback", [] (PassiveEqSettings& s) { s.feedback = 4; } },
                       StructuralChange { "colour", [] (PassiveEqSettings& s) { s.colorOn = false; } },
                       StructuralChange { "pairDrift", [] (PassiveEqSettings& s) { s.pairDrift = 2.0 / 64.0; } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PassiveEqEngineTest, ASmallPairDriftIsNoStructuralChange)
{
    auto s = settings;
    // 0.4 / 64 = 0.00625 is too little to count, whereas the 2 / 64 = 0.03125 of the pairDrift
    // case above starts a fade.
    s.pairDrift = 0.4 / 64.0;
    apply (s);
    EXPECT_FALSE (engine->isCrossfading());
}

TEST_F (PassiveEqEngineTest, GoingBackReversesTheCrossfadeWithoutAJump)
{
    run (500);
    // The reference for a click-free signal: 400 samples hold almost two periods of the 220 Hz
    // part, so its steepest slope is included.
    const double steady = largestStep (run (400));
    auto s = settings;
    const auto original = s;
    s.highFreq = 0;
    s.highBoost = 0.0;
    apply (s);
    // There are two instances, 0 and 1, so one minus the audible index is the one fading in.
    const int newer = 1 - engine->audibleInstance();
    // 600 of 1920 samples, short of the half-way point at 960.
    auto y = run (600);

    apply (original);   // back before half-way
    EXPECT_TRUE (engine->isCrossfading());
    EXPECT_EQ (engine->audibleInstance(), newer);   // swapped: it now fades out
    const auto after = run (600);
    // Joining the two runs puts the step across the moment of reversal into the measurement too.
    y.insert (y.end(), after.begin(), after.end());
    EXPECT_LT (largestStep (y), 1.5 * steady);
    // Longer than what remains of the reversed fade, which has to undo just the 600 samples
    // already made.
    run (fadeLength);
    EXPECT_FALSE (engine->isCrossfading());
    EXPECT_EQ (engine->audibleInstance(), 1 - newer);
}

TEST_F (PassiveEqEngineTest, ASecondChangeKeepsTheNearerInstanceAndContinuesTheSlope)
{
    run (500);
    const double steady = largestStep (run (400));
    const int first = engine->audibleInstance();

    auto s = settings;
    s.lowFreq = 0;
    s.colorOn = false;
    apply (s);
    // 1500 of 1920 samples. The newer instance carries most of the signal by now, so dropping the
    // older one disturbs the output least.
    run (1500);   // past half-way: the newer instance becomes the base
    const int newer = 1 - first;
    s.termination = 2;
    apply (s);
    EXPECT_TRUE (engine->isCrossfading());
    EXPECT_EQ (engine->audibleInstance(), newer);
    // Ten samples beyond a full fade, so the settings read below are those of the instance that
    // took over.
    const auto y = run (fadeLength + 10);
    EXPECT_LT (largestStep (y), 1.5 * steady);
    EXPECT_EQ (engine->settingsOf (engine->audibleInstance()).termination, 2);

    // Before half-way the older instance stays the base.
    s.termination = 1;
    apply (s);
    const int base = engine->audibleInstance();
    // 300 samples are short of half-way, so here the change that follows must leave the base where
    // it is.
    run (300);
    s.termination = 0;
    apply (s);
    EXPECT_EQ (engine->audibleInstance(), base);
}

TEST_F (PassiveEqEngineTest, MonoLeavesTheRightSampleAlone)
{
    // 123.0 is a marker value. It is not set again in the loop, so even a small change to it would
    // show.
    double l = 0.5, r = 123.0;
    for (int i = 0; i < 10; ++i)
    {
        engine->process (l, r, 1);
        EXPECT_EQ (r, 123.0);
    }
}

TEST_F (PassiveEqEngineTest, NonFiniteInputAndStateGiveFiniteOutputAndRecover)
{
    run (100);
    double l = std::numeric_limits<double>::quiet_NaN(), r = std::numeric_limits<double>::infinity();
    engine->process (l, r, 2);
    EXPECT_TRUE (std::isfinite (l));
    EXPECT_TRUE (std::isfinite (r));

    // A state that went non-finite resets that channel instead of silencing it for good.
    auto& c = engine->channel (engine->audibleInstance(), 0);
    c.midNetwork.capacitors[0].voltage = std::numeric_limits<double>::quiet_NaN();
    // The fault is planted directly in the state of the left channel, whose output run returns.
    c.midNetwork.cores[1].magnetisation = std::numeric_limits<double>::quiet_NaN();
    const auto y = run (2000);
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v));
    // Silence would pass the finite check above, so the second half of the run must also reach a
    // clear level, proof that the tone is back.
    double late = 0.0;
    for (size_t i = 1000; i < y.size(); ++i)
        late = std::max (late, std::abs (y[i]));
    EXPECT_GT (late, 0.1);
}

TEST_F (PassiveEqEngineTest, HugeInputNeverYieldsNonFiniteOutput)
{
    // These values are finite themselves, but squaring 1e300 already overflows a double to
    // infinity.
    for (double x : { 1.0e300, -1.0e300, 1.0e30, std::numeric_limits<double>::max() })
    {
        double l = x, r = -x;
        engine->process (l, r, 2);
        EXPECT_TRUE (std::isfinite (l));
        EXPECT_TRUE (std::isfinite (r));
    }
    // The extreme samples must not linger in the circuit: an ordinary tone has to stay finite for
    // the 100 ms after them.
    const auto y = run (4800);
    for (double v : y)
        ASSERT_TRUE (std::isfinite (v));
}

TEST_F (PassiveEqEngineTest, MetersRiseWithLoudBassAndStartAtZero)
{
    EXPECT_EQ (engine->filterSaturation(), 0.0);
    EXPECT_EQ (engine->ironSaturation(), 0.0);
    auto s = settings;
    s.lowBoost = 1.0;
    s.lowFreq = 0;
    apply (s);
    // 200 ms at 30 Hz, six full periods of loud bass with the low boost turned up.
    for (int i = 0; i < 9600; ++i)
    {
        double l = 4.0 * std::sin (2.0 * std::numbers::pi * 30.0 * i / rate), r = l;
        engine->process (l, r, 2);
    }
    EXPECT_GT (engine->filterSaturation(), 0.0);
    EXPECT_GT (engine->ironSaturation(), 0.0);
    EXPECT_LE (engine->filterSaturation(), 1.0);
}

// Blocks must give exactly what sample-by-sample processing gives, whatever the block sizes,
// through glides, crossfades (started, reversed, restarted) and a state gone non-finite.
TEST (PassiveEqEngineBlocks, BlocksGiveExactlyWhatSamplesGive)
{
    for (int channels : { 1, 2 })
    {
        auto perSample = std::make_unique<PassiveEqEngine>();
        auto blockwise = std::make_unique<PassiveEqEngine>();
        perSample->prepare (rate);
        blockwise->prepare (rate);

        // Sizes such as 1, 7, 33 and 300 are no multiples of the 16-sample tick, so ticks and fade
        // ends fall inside blocks as well as on their edges.
        const int sizes[] = { 1, 7, 512, 33, 16, 15, 300, 2, 1024, 64 };
        int clock = 0;
        for (int round = 0; round < 30; ++round)
        {
            PassiveEqSettings s;
            s.lowBoost = (round % 4) / 3.0;
            s.highBoost = round % 3 == 0 ? 1.0 : 0.2;
            s.lowFreq = (round / 3) % 4;   // structural now and then, sometimes back again
            s.colorOn = round % 5 != 4;
            s.core = round % 2 == 0 ? 0.25 : 1.0;
            auto s2 = s;
            perSample->setParameters (s);
            blockwise->setParameters (s2);
            if (round == 12)
            {
                // Both engines are damaged at the same place before the same sample; otherwise
                // their outputs would rightly differ.
                for (auto* e : { perSample.get(), blockwise.get() })
                    e->channel (e->audibleInstance(), 0).midNetwork.inductors[1].voltage = std::numeric_limits<double>::quiet_NaN();
            }

            const int size = sizes[round % 10];
            std::vector<double> l1 (size), r1 (size), l2, r2;
            for (int i = 0; i < size; ++i, ++clock)
            {
                l1[(size_t) i] = 5.0 * std::sin (2.0 * std::numbers::pi * 55.0 * clock / rate) + tone (clock);
                // Blocks longer than five samples carry one NaN on the right. In mono the right
                // side is not processed and keeps it, and as NaN never equals NaN the right side
                // is compared in stereo only.
                r1[(size_t) i] = i == 5 ? std::numeric_limits<double>::quiet_NaN() : -tone (clock);
            }
            // Copied before processing, since the engines overwrite their buffers in place.
            l2 = l1;
            r2 = r1;
            for (int i = 0; i < size; ++i)
                perSample->process (l1[(size_t) i], r1[(size_t) i], channels);
            blockwise->processBlock (l2.data(), r2.data(), size, channels);
            for (int i = 0; i < size; ++i)
            {
                ASSERT_EQ (l1[(size_t) i], l2[(size_t) i]) << "round " << round << " sample " << i;
                if (channels == 2)
                    ASSERT_EQ (r1[(size_t) i], r2[(size_t) i]) << "round " << round << " sample " << i;
            }
            ASSERT_EQ (perSample->isCrossfading(), blockwise->isCrossfading());
        }
    }
}

// A circuit that goes non-finite in the middle of a run starts over on its own: the other
// channel keeps what its circuit gave, in blocks as sample by sample.
TEST (PassiveEqEngineBlocks, ARestartInOneChannelLeavesTheOtherAlone)
{
    auto perSample = std::make_unique<PassiveEqEngine>();
    auto blockwise = std::make_unique<PassiveEqEngine>();
    for (auto* e : { perSample.get(), blockwise.get() })
    {
        e->prepare (rate);
        PassiveEqSettings s;
        s.highBoost = 0.8;
        s.colorOn = false;   // the network's output straight out, so that it shows non-finite
        e->setParameters (s);
    }

    std::vector<double> l1 (64), r1 (64);
    for (int i = 0; i < 64; ++i)
    {
        l1[(size_t) i] = tone (i);
        // Offset by nine samples, so that the right channel is not simply the left one inverted
        // and a mix-up of the two would show.
        r1[(size_t) i] = -tone (i + 9);
    }
    auto l2 = l1, r2 = r1;
    const auto poison = [] (PassiveEqEngine& e) {
        // Channel 0 is the left one, so the right channel plays the part of the undisturbed
        // neighbour.
        e.channel (e.audibleInstance(), 0).programNetwork.inductors[0].voltage = std::numeric_limits<double>::quiet_NaN();
    };
    for (int i = 0; i < 64; ++i)
    {
        if (i == 21)   // the next sample starts a run of the blockwise engine
            poison (*perSample);
        perSample->process (l1[(size_t) i], r1[(size_t) i], 2);
    }
    // Splitting at 21 + 43 = 64 samples lets the fault go in before sample 21, exactly where the
    // other engine gets it.
    blockwise->processBlock (l2.data(), r2.data(), 21, 2);
    poison (*blockwise);
    blockwise->processBlock (l2.data() + 21, r2.data() + 21, 43, 2);

    for (int i = 0; i < 64; ++i)
    {
        ASSERT_TRUE (std::isfinite (l1[(size_t) i]) && std::isfinite (r1[(size_t) i])) << i;
        ASSERT_EQ (l1[(size_t) i], l2[(size_t) i]) << "sample " << i;
        ASSERT_EQ (r1[(size_t) i], r2[(size_t) i]) << "sample " << i;
    }
}

// Two one-channel engines (the mono pair of the left/right and mid/side modes) run side by side
// must give exactly what each gives alone: through pot glides, crossfades of either, switches
// that differ between them, a circuit gone non-finite and blocks of every length.
TEST (PassiveEqEnginePair, GivesExactlyWhatEachEngineGivesAlone)
{
    std::unique_ptr<PassiveEqEngine> paired[2], alone[2];
    for (int k = 0; k < 2; ++k)
    {
        paired[k] = std::make_unique<PassiveEqEngine>();
        alone[k] = std::make_unique<PassiveEqEngine>();
        paired[k]->prepare (rate);
        alone[k]->prepare (rate);
    }

    const int sizes[] = { 512, 7, 1, 33, 16, 300, 2, 1024, 15, 64 };
    int clock = 0;
    for (int round = 0; round < 40; ++round)
    {
        for (int k = 0; k < 2; ++k)
        {
            PassiveEqSettings s;
            s.secondChannel = k == 1;
            // The two engines are one step apart in the cycle of five values, so their pots glide
            // to different targets.
            s.lowBoost = ((round + k) % 5) / 4.0;   // glides
            s.highBoost = 0.3 + 0.1 * k;
            s.midDip = (round % 3) / 2.0;
            s.core = round % 2 == 0 ? 0.25 : 1.0;
            s.lowFreq = k == 0 ? (round / 6) % 4 : 1;   // the first one crossfades now and then
            // Off for the second engine in rounds 3, 10, 17 and so on. Going off and coming back
            // are structural changes, so this engine crossfades too.
            s.colorOn = ! (k == 1 && round % 7 == 3);   // switches apart: no shared lanes
            s.pairDrift = 0.5;
            auto s2 = s;
            paired[k]->setParameters (s);
            alone[k]->setParameters (s2);
        }
        // In round 17 the second engine's colour is off as well (17 % 7 == 3), so the restart
        // happens while the switches of the two engines differ.
        if (round == 17)
            for (auto* e : { paired[1].get(), alone[1].get() })
                e->channel (e->audibleInstance(), 0).programNetwork.inductors[0].voltage = std::numeric_limits<double>::quiet_NaN();

        const int size = sizes[round % 10];
        std::vector<double> a1 (size), b1 (size);
        for (int i = 0; i < size; ++i, ++clock)
        {
            a1[(size_t) i] = 4.0 * std::sin (2.0 * std::numbers::pi * 55.0 * clock / rate) + tone (clock);
            b1[(size_t) i] = i == 3 ? std::numeric_limits<double>::infinity() : -2.0 * tone (clock + 5);
        }
        auto a2 = a1, b2 = b1;
        PassiveEqEngine::processPair (*paired[0], *paired[1], a1.data(), b1.data(), size);
        // With one channel the right pointer is null, so a mono block must not touch it.
        alone[0]->processBlock (a2.data(), nullptr, size, 1);
        alone[1]->processBlock (b2.data(), nullptr, size, 1);
        for (int i = 0; i < size; ++i)
        {
            ASSERT_EQ (a1[(size_t) i], a2[(size_t) i]) << "round " << round << " sample " << i;
            ASSERT_EQ (b1[(size_t) i], b2[(size_t) i]) << "round " << round << " sample " << i;
        }
    }
}

TEST_F (PassiveEqEngineTest, PrepareAgainRestartsWithoutGlide)
{
    auto s = settings;
    s.highBoost = 0.5;
    apply (s);
    // Discards the glide towards 0.5 that has just begun; the next settings count as first ones
    // again.
    engine->prepare (96000.0);
    s.highBoost = 0.9;
    // A selector change, which would start a crossfade on an engine that had already been given
    // settings.
    s.highFreq = 1;
    apply (s);
    EXPECT_FALSE (engine->isCrossfading());
    // The ramp stands at the new value immediately, with no trace of the earlier 0.5.
    EXPECT_EQ (engine->ramp (2).current, 0.9);
    EXPECT_EQ (engine->crossfadeSamples(), 3840);
}
// While pots glide the networks are corrected rather than factored anew: the output stays within
// rounding (-120 dBFS) of full rebuilds, also with the cores saturated and the pots slammed to
// their ends, through crossfades and in mono.
struct GlideCase
{
    const char* name;
    double rate;
    int channels;
    bool loud;
    int pattern;   // 0: all pots glide, 1: pots slam between their ends, 2: glides with selector changes
};

class PotGlides : public ::testing::TestWithParam<GlideCase> {};

TEST_P (PotGlides, StayWithinRoundingOfFullRebuilds)
{
    const auto& c = GetParam();
    auto corrected = std::make_unique<PassiveEqEngine>();
    auto rebuilt = std::make_unique<PassiveEqEngine>();
    corrected->prepare (c.rate);
    rebuilt->prepare (c.rate);
    // Both instances are switched over, because a crossfade can make either of them the audible
    // one.
    for (int instance = 0; instance < 2; ++instance)
        for (int ch = 0; ch < 2; ++ch)
        {
            rebuilt->channel (instance, ch).programNetwork.correctsRebuilds = false;
            rebuilt->channel (instance, ch).midNetwork.correctsRebuilds = false;
        }

    // Depends on nothing but the block number and the case, so both engines are given identical
    // settings.
    const auto settingsAt = [&c] (int block) {
        PassiveEqSettings s;
        // Rises over 37 blocks from 0 to 36/37 and then drops back to 0, so even the gliding
        // pattern contains one large jump per cycle.
        const double phase = (double) (block % 37) / 37.0;
        s.lowBoost = phase;
        s.lowAtten = 1.0 - phase;
        s.highBoost = 0.5 + 0.5 * std::sin (6.28 * phase);
        s.bandwidth = phase;
        s.highAtten = 0.5 * phase;
        s.midLowPeak = 1.0 - phase;
        s.midDip = phase;
        s.midHighPeak = 0.5 + 0.4 * std::cos (6.28 * phase);
        s.core = 0.5 + 2.0 * phase;
        if (c.pattern == 1)
        {
            // Swaps ends every 5 blocks. At 44.1 kHz that is 2560 samples or about 58 ms, longer
            // than the 40 ms glide, so the pots do arrive.
            const bool up = (block / 5) % 2 == 0;
            s.lowBoost = s.midLowPeak = up ? 1.0 : 0.0;
            s.highBoost = s.midDip = up ? 0.0 : 1.0;
            s.core = up ? 0.25 : 4.0;
            s.lowFreq = 0;
        }
        if (c.pattern == 2)
        {
            // The two selectors change on different cycles. Blocks 26 and 27 bring a change each,
            // 512 samples apart, so the second one meets a fade still under way.
            s.lowFreq = (block / 9) % 4;
            s.midDipFreq = (block / 13) % 11;
        }
        return s;
    };

    double worst = 0.0;
    std::vector<double> l1 (512), r1 (512), l2, r2;
    for (int block = 0, clock = 0; block < 120; ++block)
    {
        auto s1 = settingsAt (block), s2 = s1;
        corrected->setParameters (s1);
        rebuilt->setParameters (s2);
        for (int i = 0; i < 512; ++i, ++clock)
        {
            const double gain = c.loud ? 30.0 : 1.0;
            l1[(size_t) i] = gain * tone (clock) + (c.loud ? 8.0 * std::sin (2.0 * std::numbers::pi * 40.0 * clock / c.rate) : 0.0);
            r1[(size_t) i] = -gain * tone (clock + 17);
        }
        l2 = l1;
        r2 = r1;
        corrected->processBlock (l1.data(), r1.data(), 512, c.channels);
        rebuilt->processBlock (l2.data(), r2.data(), 512, c.channels);
        for (int i = 0; i < 512; ++i)
        {
            worst = std::max (worst, std::abs (l1[(size_t) i] - l2[(size_t) i]));
            // In mono the right buffers stay the copies they were and add nothing to the
            // difference.
            worst = std::max (worst, std::abs (r1[(size_t) i] - r2[(size_t) i]));
        }
    }
    EXPECT_LT (worst, 1.0e-6);

    // The counters show that the two engines really took different routes. Without them the
    // comparison would also pass if both rebuilt in full.
    long long corrections = 0, wrongCorrections = 0;
    for (int instance = 0; instance < 2; ++instance)
        for (int ch = 0; ch < c.channels; ++ch)
        {
            corrections += corrected->channel (instance, ch).programNetwork.correctionCount
                           + corrected->channel (instance, ch).midNetwork.correctionCount;
            wrongCorrections += rebuilt->channel (instance, ch).programNetwork.correctionCount
                                + rebuilt->channel (instance, ch).midNetwork.correctionCount;
        }
    EXPECT_GT (corrections, 100);
    EXPECT_EQ (wrongCorrections, 0);
}

INSTANTIATE_TEST_SUITE_P (PassiveEqEngine, PotGlides,
                          ::testing::Values (GlideCase { "potsGlide", 48000.0, 2, false, 0 },
                                             GlideCase { "loudSlams", 44100.0, 2, true, 1 },
                                             GlideCase { "loudWithSelectors", 96000.0, 2, true, 2 },
                                             GlideCase { "mono", 48000.0, 1, true, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
