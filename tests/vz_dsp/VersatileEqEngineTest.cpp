/*
 * Runs the engine sample by sample and looks at both its output and its inner state. It covers how
 * settings changes are carried out, by coefficient ramps or by a crossfade between two instances,
 * how dynamic bands follow their detectors, and how the engine recovers from a non-finite output.
 * Several tests drive two engines with the same input, so that the second serves as the reference
 * for the first.
 */
#include "plugins/vz/dsp/VersatileEqEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace jx::vz
{
namespace
{
double sine (double frequency, double amplitude, int i, double rate = 48000.0)
{
    return amplitude * std::sin (2.0 * std::numbers::pi * frequency * i / rate);
}

// configure comes before prepare, while the engine merely records, so prepare starts from s
// itself. A test's next configure is then the first change the running engine sees.
std::unique_ptr<VersatileEqEngine> preparedEngine (const VersatileEqSettings& s, double rate = 48000.0)
{
    auto e = std::make_unique<VersatileEqEngine>();
    e->configure (s);
    e->prepare (rate);
    e->reset();
    return e;
}

TEST (VersatileEqEngine, ContinuousChangesRampForTenMillisecondsWithoutCrossfade)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        VersatileEqSettings s;
        auto e = preparedEngine (s, rate);
        s.bands[1].gain = 6.0f;
        s.bands[2].frequency = 3000.0f;
        e->configure (s);
        EXPECT_FALSE (e->isCrossfading());
        // 10 ms is 441, 480 and 960 samples at the three rates; the 30 ms crossfade below is 1323,
        // 1440 and 2880.
        const int expected = (int) std::lround (0.01 * rate);
        EXPECT_EQ (e->rampSamples(), expected);
        // Slot 2 holds bands[1]. No sample has been processed since configure, so the whole ramp
        // is still ahead.
        EXPECT_EQ (e->instance (e->activeInstance()).slots[2].sections[0].stepsLeft, expected) << rate;
        EXPECT_EQ (e->crossfadeSamples(), (int) std::lround (0.03 * rate));
    }
}

TEST (VersatileEqEngine, StructuralChangesCrossfadeAndIdenticalVoicingsDoNothing)
{
    VersatileEqSettings s;
    s.model = 3;
    auto e = preparedEngine (s);

    s.bands[1].gain = 5.4f;   // snaps to 6 ...
    e->configure (s);
    const auto stepsBefore = e->instance (e->activeInstance()).slots[2].sections[0].stepsLeft;
    s.bands[1].gain = 6.4f;   // ... and so does this: nothing more happens
    e->configure (s);
    EXPECT_EQ (e->instance (e->activeInstance()).slots[2].sections[0].stepsLeft, stepsBefore);
    EXPECT_FALSE (e->isCrossfading());

    // The unary plus turns each lambda into a plain function pointer; without it they would have
    // different types and could not share one list.
    for (auto change : { +[] (VersatileEqSettings& x) { x.model = 1; }, +[] (VersatileEqSettings& x) { x.bands[0].on = false; },
                         +[] (VersatileEqSettings& x) { x.listen = 2; }, +[] (VersatileEqSettings& x) { x.colorOn = false; },
                         +[] (VersatileEqSettings& x) { x.unit = 4; }, +[] (VersatileEqSettings& x) { x.bands[2].dynamic = true; } })
    {
        // A new engine for each change, so that a crossfade can come from that change alone.
        VersatileEqSettings t;
        t.model = 2;
        auto f = preparedEngine (t);
        change (t);
        f->configure (t);
        EXPECT_TRUE (f->isCrossfading());
    }
}

TEST (VersatileEqEngine, DynamicBandCutsThreeDecibelsHalfWayUpItsRange)
{
    VersatileEqSettings s;
    s.bands[1].dynamic = true;
    s.bands[1].gain = -6.0f;
    s.bands[1].threshold = -30.0f;
    auto e = preparedEngine (s);

    // The cut grows with the level over the -30 dB threshold and is complete 9 dB above it: -25.5
    // is 4.5 dB over and gives half of -6, -21 gives all of it, -10 gives no more, and -40 lies
    // below and gives none.
    for (const auto [envelopeDb, expectedGain] : { std::pair { -25.5, -3.0 }, { -21.0, -6.0 }, { -10.0, -6.0 }, { -40.0, 0.0 } })
    {
        // auto without a reference makes a copy, so each envelope starts from the same untouched
        // instance and the engine itself is not changed.
        auto in = e->instance (0);
        // The detector's envelope is linear amplitude, so -25.5 dB is stored as about 0.053.
        in.detectors[1].envelope = std::pow (10.0, envelopeDb / 20.0);
        VersatileEqEngine::updateDynamicBands (in);
        EXPECT_NEAR (in.dynamicGain[1], expectedGain, 1e-4) << envelopeDb;
        // A dynamic redesign ramps over 32 samples, far shorter than the 480 of a settings change
        // at this rate.
        EXPECT_EQ (in.slots[2].sections[0].stepsLeft, 32);
        EXPECT_EQ (in.dynamicGain[0], 0.0f) << "not dynamic";
    }
}

// Any per-block settings change (the rack's supply, an automated knob) used to re-target the
// dynamic band to flat until its next redesign: a dip once per block.
TEST (VersatileEqEngine, DynamicBandHoldsItsCutWhileOtherSettingsMoveEveryBlock)
{
    VersatileEqSettings s;
    s.bands[1].dynamic = true;
    s.bands[1].gain = -12.0f;
    s.bands[1].threshold = -40.0f;
    auto steady = preparedEngine (s);
    auto moving = preparedEngine (s);

    double worst = 0.0;
    for (int block = 0; block < 60; ++block)
    {
        auto m = s;
        // Alternating the supply makes the settings differ at each block, so configure cannot skip
        // them as identical.
        m.supply = block % 2 == 0 ? 0.95f : 1.0f;   // the rack, every block
        m.drive = 0.3f + 0.01f * (float) (block % 3);
        m.bands[3].gain = 0.1f * (float) (block % 4);   // a knob elsewhere, far above the band
        moving->configure (m);
        for (int i = 0; i < 512; ++i)
        {
            const double x = sine (350.0, 0.5, block * 512 + i);
            const double a = steady->process (x), b = moving->process (x);
            // The first 21 blocks, about 0.22 s, are left out so that the detectors can settle and
            // the comparison sees a cut being held, not one being built up.
            if (block > 20)
                worst = std::max (worst, std::abs (a - b));
        }
    }
    // The shelf step far above 350 Hz adds well under 0.01 of the level; a dip would be ~0.04.
    EXPECT_LT (worst, 0.004);
    // Shows that the band was really cutting. The tone peaks near -6 dB, far over the -40
    // threshold; with an idle band the comparison above would prove nothing.
    EXPECT_LT (steady->meters().dynamic[1], -11.0f);
}

TEST (VersatileEqEngine, RestartedCrossfadeContinuesTheOutputsSlope)
{
    VersatileEqSettings a;
    a.bands[1].gain = 18.0f;
    a.bands[1].frequency = 1000.0f;
    auto e = preparedEngine (a);

    // b and c each differ from a in structure, a band switched off and a changed shape, so both
    // configure calls lead to crossfades rather than ramps.
    auto b = a;
    b.bands[1].on = false;
    auto c = a;
    c.bands[1].type = BandType::Notch;

    std::vector<double> y;
    int restartAt = 0;
    for (int i = 0; i < 6000; ++i)
    {
        if (i == 1000)
            e->configure (b);
        // 1440 samples is the 30 ms crossfade at 48 kHz. The restart falls 864 samples into it, at
        // sample 1864, 60 percent of the way.
        if (i == 1000 + 1440 * 6 / 10)
        {
            restartAt = i;
            e->configure (c);   // past half-way: continues from b's state, away from the mix
        }
        y.push_back (e->process (sine (1000.0, 0.1, i)));
    }

    // A 1 kHz tone at 0.8 peak moves at most ~0.105 a sample; the jump to b alone would be ~0.3.
    double largestStep = 0.0;
    // Starts a few samples early so that the step into the restart itself is included. The window
    // of about 8 ms covers the beginning of the new crossfade, where a jump would appear.
    for (int i = restartAt - 4; i < restartAt + 400; ++i)
        largestStep = std::max (largestStep, std::abs (y[(size_t) i] - y[(size_t) i - 1]));
    EXPECT_LT (largestStep, 0.16);
}

TEST (VersatileEqEngine, NonFiniteOutputGivesOneZeroAndACleanRestart)
{
    VersatileEqSettings s;
    s.bands[0].gain = 12.0f;
    auto e = preparedEngine (s);
    // The reference engine never receives the overflowing sample.
    auto fresh = preparedEngine (s);

    for (int i = 0; i < 500; ++i)
        (void) e->process (sine (100.0, 0.5, i));
    // The input is still finite; it is the boosted filter arithmetic that overflows. The sample
    // must come out as exactly 0.
    EXPECT_EQ (e->process (std::numeric_limits<double>::max()), 0.0);
    for (int i = 0; i < 500; ++i)
    {
        // The index starts again at 0, so both engines get the same samples from the same phase.
        // Exact equality then means no filter history, envelope or ramp of the first run is left
        // to be heard.
        const double x = sine (100.0, 0.5, i);
        EXPECT_EQ (e->process (x), fresh->process (x)) << i;
    }

    // The block overload works in place and here gets a NaN as input, not an overflow. The broken
    // sample itself must be replaced by something finite.
    float broken[] = { 0.2f, std::numeric_limits<float>::quiet_NaN(), 0.2f };
    float* channels[] = { broken };
    e->process (channels, 1, 3);
    EXPECT_TRUE (std::isfinite (broken[1]));
}

// The line stage's colour of the broken sample used to reach the meters after the reset and
// hold the colour meter at NaN for good (the algebraic curve lets the broken sample through).
TEST (VersatileEqEngine, NonFiniteOutputLeavesTheMetersReadable)
{
    VersatileEqSettings s;
    s.model = 3;
    s.drive = 0.8f;
    auto e = preparedEngine (s);

    for (int i = 0; i < 500; ++i)
        (void) e->process (sine (100.0, 0.5, i));
    EXPECT_EQ (e->process (std::numeric_limits<double>::max()), 0.0);
    for (int i = 0; i < 2000; ++i)
        (void) e->process (sine (100.0, 0.5, i));

    const auto m = e->meters();
    // A NaN fails both comparisons, so the range check also catches a meter stuck at NaN.
    EXPECT_TRUE (m.colour > 0.0f && m.colour <= 1.0f) << m.colour;
    EXPECT_TRUE (m.level > 0.0f && m.level <= 1.0f) << m.level;
}

TEST (VersatileEqEngine, UpdateBeforePrepareOnlyRecords)
{
    VersatileEqEngine e;
    VersatileEqSettings s;
    s.bands[1].gain = 12.0f;
    e.configure (s);
    EXPECT_EQ (e.process (0.25), 0.25) << "not prepared: passes";
    e.prepare (48000.0);
    // The gain recorded before prepare must have been applied by it, without another configure.
    EXPECT_EQ (e.appliedSettings().bands[1].gain, 12.0f);
    EXPECT_EQ (e.designs()[2].sectionCount, 1);
}
} // namespace
} // namespace jx::vz
