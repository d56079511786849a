// The stereo engine against two channels driven by hand, one step at a time: the link pulls each
// side towards the more compressed one, listen blends in the side chain, mono leaves the right
// side alone. Plug-ins render through the engine, so it must match bit for bit.
#include "FetTestSignals.h"

#include "plugins/fet/dsp/FetStereoEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace jx::fet;

namespace
{
using jx::fet::FetChannel;
using jx::fet::FetEngineMeters;
using jx::fet::FetScopeTap;
using jx::fet::FetSettings;
using jx::fet::FetStereoControls;
using jx::fet::FetStereoEngine;
using jx::fet::FetTransientAnalysis;
using jx::fet::FetTransientMeters;
namespace fetModel = jx::fet::fetModel;

constexpr double hostRate = 48000.0;
constexpr int factor = 2;
// 96000 Hz, so one block of 1024 engine samples lasts about 10.7 ms. That is shorter than either
// control ramp, which therefore run across block boundaries.
constexpr double engineRate = hostRate * factor;
constexpr int blockSize = 1024;   // engine samples, 512 at the host rate
constexpr double pairDrift = 0.35;

/** Left: 40 ms tone bursts every 100 ms over a quiet bed (transients for the scope). */
float leftInput (long n)
{
    // The phase step of 0.0471 radians is about 720 Hz at the engine rate. The sample index runs
    // on across blocks, so block boundaries leave no jump in the tone.
    const double level = n % 9600 < 3840 ? 0.6 : 0.02;
    return (float) (level * std::sin (0.0471 * (double) n));
}

/** Right: a steadier, quieter tone, so the link has something to pull. */
float rightInput (long n)
{
    return (float) (0.15 * std::sin (0.0213 * (double) n + 0.4));
}

FetSettings settingsFor (int model)
{
    auto s = fettest::settingsFor (model);
    // Low enough for both test tones to drive the compressors, so that link and scope have
    // reduction to work with.
    s.thresh = -30.0;
    s.drive = 1.3;
    s.gateon = s.limiter = true;   // only "Crush 760" runs them
    return s;
}

/** The controls of one stretch of blocks. */
struct Phase
{
    int model;
    float calibration;
    bool listen;
    double link;
    // Selects the tolerances of the two channels together with pairDrift; a change of unit between
    // phases therefore reconfigures both sides.
    int unit;
};

FetStereoControls controlsOf (const Phase& phase, int block)
{
    // The supply sags a little every block, so every update reconfigures the circuits.
    return { 1.0 - 0.01 * block, phase.calibration, phase.listen, phase.link };
}

/** Two channels, the link law vL' = vL + (max (vL, vR) - vL) x link and the listen blend
    a x sidechain + (1 - a) x y, written out plainly. */
struct HandDriven
{
    // Left is index 0 and right is index 1, as in the engine under test.
    std::array<FetChannel, 2> channels;
    jx::LinearRamp calibration, listen;   // the ramp is checked against the framework's elsewhere
    // Has no ramp, unlike the two controls above: a new amount applies from the first sample after
    // an update.
    double link = 0.0;
    FetTransientAnalysis analysis;
    FetTransientMeters meters;

    // Both ramps start on their targets, so the first block has no fade-in. Later changes take
    // 0.05 s, or 4800 samples, for the calibration and 0.015 s, or 1440 samples, for listen. The
    // engine must use the same lengths or the comparison fails at the first moving sample.
    void prepare (const FetStereoControls& controls)
    {
        for (auto& c : channels)
            c.prepare (engineRate);
        calibration.reset (engineRate, 0.05);
        calibration.setCurrentAndTargetValue (controls.calibration);
        listen.reset (engineRate, 0.015);
        listen.setCurrentAndTargetValue (controls.listen ? 1.0f : 0.0f);
        analysis.prepare (hostRate, engineRate);
    }

    void update (const FetSettings& settings, const FetStereoControls& controls, int unit)
    {
        // Tolerances and supply are set before update() is called, so that the update works with
        // the new values and not those of the block before.
        const auto tolerances = jx::fet::stereoUnitTolerances (unit, pairDrift);
        channels[0].unitTolerances = tolerances.left;
        channels[1].unitTolerances = tolerances.right;

        for (auto& c : channels)
        {
            c.supply = controls.supply;
            c.update (settings);
        }

        calibration.setTargetValue (controls.calibration);
        listen.setTargetValue (controls.listen ? 1.0f : 0.0f);
        link = controls.link;
    }

    static double sideChain (const FetChannel& c, double input)
    {
        // The precision model has no separate listen signal here, so its side chain is the
        // calibrated input itself. The other models give what their detector recorded while
        // processing the current sample, which is why this is read after process().
        return c.activeCircuit().model == fetModel::precision ? input : c.activeCircuit().detector.listen;
    }

    // Works in place, and a null right pointer means mono. The order within a sample matters:
    // process both sides, link them, blend in listen, write the output, then feed the scope.
    void process (float* left, float* right, int numSamples)
    {
        auto& l = channels[0];
        auto& r = channels[1];

        for (int i = 0; i < numSamples; ++i)
        {
            // One ramp step per sample serves both sides, so they stay at the same level. The gain
            // is divided out again at the end: with calibration 0.6, k is 1.2, an input of 0.5
            // enters the channel as 0.6, and the result is divided by 1.2. Calibration thus
            // changes how hard the circuit is driven without acting as a volume control. It must
            // not be 0.
            const double k = 2.0 * (double) calibration.getNextValue();
            const double xL = left[i] * k;
            const double xR = right != nullptr ? right[i] * k : 0.0;
            double yL = l.process (xL);
            double yR = right != nullptr ? r.process (xR) : 0.0;

            if (right != nullptr && link > 0.0)
            {
                // Both values are read before either is written, so neither side sees the other
                // already pulled. With link 0.5, vL 0.2 and vR 0.6, the left moves to 0.4 and the
                // right stays at 0.6. The current outputs are already computed, so the pull acts
                // from the next sample on.
                const double vL = l.linkValue(), vR = r.linkValue();
                const double m = std::max (vL, vR);
                l.applyLinkValue (vL + (m - vL) * link);
                r.applyLinkValue (vR + (m - vR) * link);
            }

            // The ramp advances on every sample, also while listen is off. Below the small
            // threshold the outputs skip the blend altogether and stay exactly as the channels
            // gave them.
            const float a = listen.getNextValue();
            if (a > 1.0e-4f)
            {
                yL = a * sideChain (l, xL) + (1.0 - a) * yL;
                yR = a * sideChain (r, xR) + (1.0 - a) * yR;
            }

            // Arithmetic stays in double until this one rounding to float; rounding earlier could
            // change the last bit and break the exact comparison.
            left[i] = (float) (yL / k);
            if (right != nullptr)
                right[i] = (float) (yR / k);

            // Read after the link has acted, so the scope sees the linked reduction of the left
            // channel. The precision model hands over decibels, turned positive and held at 0 or
            // above; the others hand over a linear gain through a different call.
            const auto& scoped = l.activeCircuit();
            if (scoped.model == fetModel::precision)
                analysis.scopeSample (i, (float) std::max (0.0, -scoped.gainReductionDb()), factor, meters);
            else
                analysis.scopeGain (i, scoped.reductionGain(), factor, meters);
        }
    }
};

/** The engine with its scope tap, driven as a processor drives it. */
struct Engine
{
    FetStereoEngine engine;
    FetTransientAnalysis analysis;
    FetTransientMeters meters;

    void prepare (const FetStereoControls& controls)
    {
        engine.prepare (engineRate, controls);
        analysis.prepare (hostRate, engineRate);
    }

    void update (const FetSettings& settings, const FetStereoControls& controls, int unit)
    {
        // The unit comes before update(), the same order as in the hand-driven version, so both
        // reconfigure on the same block.
        engine.setUnit (unit, pairDrift);
        engine.update (settings, controls);
    }

    void process (float* left, float* right, int numSamples)
    {
        // The factor tells the tap how many engine samples make up one host sample; the analysis
        // was prepared with the matching pair of rates.
        const FetScopeTap tap { analysis, meters, factor };
        engine.process (left, right, numSamples, &tap);
    }
};

/** One block of the test signals at engine rate, with the transient analysis's host-rate steps
    around the engine, as the processor runs them. */
template <typename Runner>
void runBlock (Runner& runner, long start, bool stereo, std::vector<float>& left, std::vector<float>& right)
{
    for (int i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = leftInput (start + i);
        right[(size_t) i] = rightInput (start + i);
    }

    // Must come before process(), which overwrites the buffers in place. Every second engine
    // sample stands for a host sample, giving 512 steps per block.
    for (int m = 0; m < blockSize / factor; ++m)
        runner.analysis.inputSample (m, std::abs (left[(size_t) (m * factor)]), runner.meters);

    runner.process (left.data(), stereo ? right.data() : nullptr, blockSize);

    std::vector<float> hostLeft ((size_t) (blockSize / factor));
    for (size_t m = 0; m < hostLeft.size(); ++m)
        hostLeft[m] = left[m * factor];
    // Closes the block: the analysis now gets the processed left channel, picked at the same
    // positions as the input steps.
    runner.analysis.outputBlock (hostLeft.data(), (int) hostLeft.size(), runner.meters);
}

// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 count as different. It
// also lets two identical NaNs match, which a float comparison would report as a failure.
std::uint32_t bits (float x) { return std::bit_cast<std::uint32_t> (x); }

struct EngineCase
{
    const char* label;
    bool stereo;
    Phase before, after;   // the controls switch at block switchBlock
};

// GoogleTest finds this by its parameter type and prints the label in failure messages instead of
// the raw bytes of the struct.
void PrintTo (const EngineCase& engineCase, std::ostream* out)
{
    *out << engineCase.label;
}

class FetStereoEngineMatchesHandDriven : public ::testing::TestWithParam<EngineCase> {};

TEST_P (FetStereoEngineMatchesHandDriven, BitForBit)
{
    const auto& c = GetParam();
    // Blocks 0 to 3 use the first phase and 4 to 9 the second. The six blocks after the switch
    // hold 6144 samples, enough for the 4800-sample calibration ramp to finish and some steady
    // state to follow.
    constexpr int blocks = 10, switchBlock = 4;

    Engine engine;
    HandDriven expected;
    // Both start from the controls of block 0, so neither has a ramp running when the loop begins.
    engine.prepare (controlsOf (c.before, 0));
    expected.prepare (controlsOf (c.before, 0));

    std::vector<float> left (blockSize), right (blockSize), expectedLeft (blockSize), expectedRight (blockSize);

    for (int block = 0; block < blocks; ++block)
    {
        const auto& phase = block < switchBlock ? c.before : c.after;
        const auto settings = settingsFor (phase.model);
        engine.update (settings, controlsOf (phase, block), phase.unit);
        expected.update (settings, controlsOf (phase, block), phase.unit);

        const long start = (long) block * blockSize;
        // Each runner gets its own buffers, filled again from the same formulas, because
        // processing replaces the input with the output.
        runBlock (engine, start, c.stereo, left, right);
        runBlock (expected, start, c.stereo, expectedLeft, expectedRight);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (bits (left[(size_t) i]), bits (expectedLeft[(size_t) i])) << "left, block " << block << ", sample " << i;
            // In the mono cases neither runner is given this buffer, so both must still hold the
            // input tone.
            ASSERT_EQ (bits (right[(size_t) i]), bits (expectedRight[(size_t) i])) << "right, block " << block << ", sample " << i;
        }
    }

    // The scope saw the left channel's reduction at the same moments.
    EXPECT_GT (expected.meters.hitCount.load(), 0) << "the bursts must trigger captures";
    EXPECT_EQ (engine.meters.hitCount.load(), expected.meters.hitCount.load());
    // Equal hit counts alone could hide captures published at different times or a different
    // number of times, so the sequence numbers and then each bin are compared too.
    EXPECT_EQ (engine.meters.scopeSequence.load(), expected.meters.scopeSequence.load());
    for (size_t bin = 0; bin < engine.meters.attackScope.size(); ++bin)
        ASSERT_EQ (bits (engine.meters.attackScope[bin]), bits (expected.meters.attackScope[bin])) << "scope bin " << bin;

    if (! c.stereo)
    {
        // Mono: the right channel took its updates (a crossfade included) but never ran a sample.
        const auto& idle = expected.channels[1];
        const auto& rightSide = engine.engine.channel (1);
        EXPECT_EQ (rightSide.fadeCounter, idle.fadeCounter);
        const auto& circuit = rightSide.activeCircuit();
        const auto& untouched = idle.activeCircuit();
        // A link value of 1 is set in the mono cases on purpose: linking by mistake would pull
        // this control away from that of the idle channel.
        EXPECT_EQ (circuit.detector.control, untouched.detector.control) << "never linked";
        EXPECT_EQ (circuit.detector.listen, untouched.detector.listen);
        EXPECT_EQ (circuit.lastOutput, untouched.lastOutput);
        EXPECT_EQ (circuit.fetMeter, untouched.fetMeter);
        EXPECT_EQ (circuit.outputStage.core.magnetisation, untouched.outputStage.core.magnetisation);
        EXPECT_EQ (circuit.precision.reductionDb, untouched.precision.reductionDb);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Controls, FetStereoEngineMatchesHandDriven,
    ::testing::Values (
        //          label                          stereo  model, cal, listen, link, unit -> the same later
        EngineCase { "Fet76Unlinked", true, { 0, 1.0f, false, 0.0, 1 }, { 0, 1.0f, false, 0.0, 1 } },
        EngineCase { "Fet76HalfLinkCalibrationMoves", true, { 0, 1.0f, false, 0.5, 1 }, { 0, 0.6f, false, 0.5, 1 } },
        EngineCase { "CrushFullLinkListenComesIn", true, { 1, 1.0f, false, 1.0, 2 }, { 1, 1.0f, true, 1.0, 2 } },
        EngineCase { "GermaniumListenGoesOut", true, { 2, 1.3f, true, 0.7, 3 }, { 2, 1.3f, false, 0.7, 3 } },
        EngineCase { "PrecisionLinkedInDecibels", true, { 3, 1.0f, false, 1.0, 1 }, { 3, 1.0f, true, 0.3, 1 } },
        EngineCase { "ModelAndUnitCrossfade", true, { 0, 1.0f, false, 0.5, 1 }, { 2, 1.0f, false, 0.5, 5 } },
        EngineCase { "LinkSwitchedOff", true, { 1, 1.0f, false, 1.0, 6 }, { 1, 1.0f, false, 0.0, 6 } },
        EngineCase { "MonoIgnoresLink", false, { 0, 1.0f, false, 1.0, 1 }, { 1, 0.8f, true, 1.0, 4 } },
        EngineCase { "MonoPrecision", false, { 3, 1.0f, false, 1.0, 1 }, { 3, 1.0f, true, 1.0, 1 } }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (FetStereoEngine, UnitTolerancesAreRebuiltOnlyWhenUnitOrPairMove)
{
    struct Step
    {
        int unit;
        double pair;
        bool rebuilds;
        // The unit after clamping to 1 to 8, which is the one whose tolerances the rebuild must
        // use.
        int effectiveUnit;
    };

    // The rows depend on each other: each is judged against the unit and pair cached by the row
    // before, so they cannot be reordered freely. A small move of the pair, 0.4 to 0.41, is enough
    // to rebuild, while 11 followed by 8 is no change because both end up as 8.
    const Step steps[] = {
        { 3, 0.4, true, 3 },
        { 3, 0.4, false, 3 },
        { 3, 0.41, true, 3 },
        { 5, 0.41, true, 5 },
        { 11, 0.41, true, 8 },    // clamped
        { 8, 0.41, false, 8 },    // the same unit once clamped
        { 0, 0.41, true, 1 },
        { -4, 0.41, false, 1 },
    };

    FetStereoEngine engine;
    engine.prepare (engineRate, {});
    const jx::fet::FetUnitTolerances marker { 0.123, 0.456, 0.789 };

    for (const auto& step : steps)
    {
        // A marker that only a rebuild overwrites.
        engine.channel (0).unitTolerances = engine.channel (1).unitTolerances = marker;

        // The return value and the tolerances are checked separately, so reporting a rebuild
        // without doing it, or the reverse, fails.
        EXPECT_EQ (engine.setUnit (step.unit, step.pair), step.rebuilds) << step.unit << ", " << step.pair;

        const auto wanted = jx::fet::stereoUnitTolerances (step.effectiveUnit, step.pair);
        EXPECT_EQ (engine.channel (0).unitTolerances, step.rebuilds ? wanted.left : marker) << step.unit;
        EXPECT_EQ (engine.channel (1).unitTolerances, step.rebuilds ? wanted.right : marker) << step.unit;
    }

    engine.prepare (engineRate, {});
    // Unit 1 with 0.41 is what the last steps left in the cache, so this call would return false
    // had prepare() kept it.
    EXPECT_TRUE (engine.setUnit (1, 0.41)) << "prepare forgets the cached pair";
}

struct ResetCase
{
    const char* label;
    int model;
    bool listen;
    bool crossfading;   // a model change runs when the reset comes
};

void PrintTo (const ResetCase& resetCase, std::ostream* out)
{
    *out << resetCase.label;
}

class FetStereoEngineReset : public ::testing::TestWithParam<ResetCase> {};

// Gives one engine a past with other controls, resets it in the middle of its ramps, and compares
// it with an engine prepared directly with the final controls. They can only match if reset()
// clears the audio state, puts the ramps on their targets and ends a running crossfade, while
// keeping the latest settings.
TEST_P (FetStereoEngineReset, RunsOnAsAFreshEngine)
{
    const auto& c = GetParam();
    const FetStereoControls controls { 0.95, 0.8f, c.listen, 0.6 };
    const auto settings = settingsFor (c.model);

    // Supply, calibration and, in one case, listen differ from the final controls, so the update
    // in the last block has something to ramp.
    const FetStereoControls earlier { 1.0, 1.0f, false, 0.6 };
    FetStereoEngine used;
    used.prepare (engineRate, earlier);
    used.setUnit (4, pairDrift);
    // For the crossfade case, model 2 is the target, so the engine starts on model 3; the other
    // cases stay on one model.
    used.update (settingsFor (c.crossfading ? (c.model + 1) % 4 : c.model), earlier);

    std::vector<float> left (blockSize), right (blockSize);
    for (int block = 0; block < 6; ++block)
    {
        // Only one block of 1024 samples follows this update, fewer than the 1440 of the listen
        // ramp and the 4800 of the calibration ramp, so both are unfinished when the reset comes.
        if (block == 5)
            used.update (settings, controls);   // the reset lands inside these ramps (and crossfade)

        for (int i = 0; i < blockSize; ++i)
        {
            // Doubled level drives the circuits well away from rest, so any state the reset leaves
            // behind shows up in the comparison.
            left[(size_t) i] = 2.0f * leftInput (block * blockSize + i);
            right[(size_t) i] = 2.0f * rightInput (block * blockSize + i);
        }
        used.process (left.data(), right.data(), blockSize);
    }

    used.reset();

    FetStereoEngine fresh;
    fresh.prepare (engineRate, controls);
    fresh.setUnit (4, pairDrift);
    fresh.update (settings, controls);

    std::vector<float> freshLeft (blockSize), freshRight (blockSize);
    for (int block = 0; block < 3; ++block)
    {
        // The controls are already in force, so repeating them each block must not start a ramp or
        // fade in one engine and not in the other.
        used.update (settings, controls);
        fresh.update (settings, controls);

        for (int i = 0; i < blockSize; ++i)
        {
            // The signal starts again at index 0 for both engines, and each gets its own copy
            // because processing overwrites it.
            left[(size_t) i] = freshLeft[(size_t) i] = leftInput (block * blockSize + i);
            right[(size_t) i] = freshRight[(size_t) i] = rightInput (block * blockSize + i);
        }
        used.process (left.data(), right.data(), blockSize);
        fresh.process (freshLeft.data(), freshRight.data(), blockSize);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (bits (left[(size_t) i]), bits (freshLeft[(size_t) i])) << "left, block " << block << ", sample " << i;
            ASSERT_EQ (bits (right[(size_t) i]), bits (freshRight[(size_t) i])) << "right, block " << block << ", sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Models, FetStereoEngineReset,
    ::testing::Values (ResetCase { "Fet76", 0, false, false },
                       ResetCase { "CrushListening", 1, true, false },
                       ResetCase { "Germanium", 2, false, false },
                       ResetCase { "Precision", 3, false, false },
                       ResetCase { "DuringCrossfade", 2, false, true }),
    [] (const auto& testCase) { return std::string (testCase.param.label); });

/** An engine after 8 blocks with one side loud and the other silent. */
FetStereoEngine runOneSideLoud (int model, bool loudLeft)
{
    FetStereoEngine engine;
    const FetStereoControls controls;
    engine.prepare (engineRate, controls);
    // A pair drift of 0 is passed here, unlike in the tests above, since these readings are about
    // which side is loud and not about tolerances.
    engine.setUnit (1, 0.0);
    engine.update (settingsFor (model), controls);

    std::vector<float> loud (blockSize), silent (blockSize);
    for (int block = 0; block < 8; ++block)
    {
        for (int i = 0; i < blockSize; ++i)
            loud[(size_t) i] = 2.0f * rightInput (block * blockSize + i);
        // Refilled for every block, as the engine has written its output over the buffer. The
        // default controls decide the link, so only the signal differs between the sides.
        std::fill (silent.begin(), silent.end(), 0.0f);
        engine.process (loudLeft ? loud.data() : silent.data(), loudLeft ? silent.data() : loud.data(), blockSize);
    }
    return engine;
}

TEST (FetStereoEngine, MetersReadOnlyTheChannelsAsked)
{
    // Meters over one channel see the left only; over two, the larger reading (the smaller
    // gate gain). The silent side closes its "Crush 760" gate.
    struct Case
    {
        bool loudLeft;
        int numChannels;
        bool seesLoudSide, seesSilentSide;
    };
    // With one channel the right side must be ignored even when it is the loud one, as in the
    // second row. With two channels both sides count, whichever is loud.
    const Case cases[] = { { true, 1, true, false }, { false, 1, false, true }, { false, 2, true, true }, { true, 2, true, true } };

    for (const auto& c : cases)
    {
        const auto what = ::testing::Message() << "loud " << (c.loudLeft ? "left" : "right") << ", " << c.numChannels << " channel(s)";

        const auto fet = runOneSideLoud (fetModel::fet76, c.loudLeft);
        const FetEngineMeters m = fet.meters (c.numChannels);

        if (c.seesLoudSide)
        {
            // With two channels the loud side has the larger reading, so the meters can be
            // compared with that circuit alone.
            const auto& circuit = fet.channel (c.loudLeft ? 0 : 1).activeCircuit();
            // The circuit gives reduction as negative decibels and the meter shows it as a
            // positive number, hence the sign change before rounding to float.
            EXPECT_EQ (m.gainReductionDb, (float) -circuit.gainReductionDb()) << what;
            EXPECT_EQ (m.fet, (float) circuit.fetMeter) << what;
            EXPECT_GT (m.gainReductionDb, 3.0f) << what;
            EXPECT_GT (m.fet, 0.0f) << what;
            EXPECT_GT (m.stage, 0.0f) << what;
            EXPECT_GT (m.flux, 0.0f) << what;
        }
        else
        {
            // Exact zeros, not small values: the left side has had nothing but silence, and even a
            // trace leaking in from the loud right side would fail.
            EXPECT_EQ (m.gainReductionDb, 0.0f) << what;
            EXPECT_EQ (m.fet, 0.0f) << what;
            EXPECT_EQ (m.stage, 0.0f) << what;
            EXPECT_EQ (m.flux, 0.0f) << what;
        }
        EXPECT_EQ (m.gateDb, 0.0f) << what << ": no gate in this model";

        // The gate needs a second run with the model that has one. Its meter takes the smaller
        // gain, so one closed gate among the channels asked for pulls the reading below -10 dB,
        // while the loud side alone stays close to 0.
        const auto gateMeter = runOneSideLoud (fetModel::crush760, c.loudLeft).meters (c.numChannels).gateDb;
        if (c.seesSilentSide)
            EXPECT_LT (gateMeter, -10.0f) << what;
        else
            EXPECT_GT (gateMeter, -1.0f) << what;
    }
}
} // namespace
