// Stereo stretches may run their cells first and their output stages after, with the curves of
// the stretch computed in vectors. That must give exactly what the per-sample path gives, also
// where a stretch ends early: a settings change, a crossfade, colour switched, a broken cell.
#include "FetTestSignals.h"

#include "plugins/fet/dsp/FetStereoEngine.h"
#include "shell/dsp/TanhBlock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

using namespace jx::fet;

namespace
{
constexpr double engineRate = 96000.0;

struct EngineRun
{
    FetStereoEngine engine;
    FetTransientAnalysis analysis;
    FetTransientMeters meters;

    EngineRun (bool runAhead, const FetStereoControls& controls)
    {
        engine.prepare (engineRate, controls);
        engine.setRunAhead (runAhead);
        analysis.prepare (engineRate / 2, engineRate);
    }

    // As the processor runs it: the analysis sees the host-rate input, the engine runs with the
    // scope tapped, the analysis sees the host-rate output.
    void process (std::vector<float>& left, std::vector<float>& right)
    {
        const int length = (int) left.size();
        for (int m = 0; m < length / 2; ++m)
            analysis.inputSample (m, std::abs (left[(size_t) (2 * m)]), meters);

        const FetScopeTap tap { analysis, meters, 2 };
        engine.process (left.data(), right.data(), length, &tap);

        std::vector<float> hostLeft ((size_t) (length / 2));
        for (size_t m = 0; m < hostLeft.size(); ++m)
            hostLeft[m] = left[2 * m];
        analysis.outputBlock (hostLeft.data(), (int) hostLeft.size(), meters);
    }
};

// What changes before a block: the settings and controls both engines get, or an engine's state.
using SettingsStep = void (*) (int block, FetSettings&, FetStereoControls&);
using StateStep = void (*) (int block, FetStereoEngine&);

struct RunAheadCase
{
    const char* label;
    int model, stage;
    FetStereoControls controls;
    SettingsStep settingsStep = nullptr;
    StateStep stateStep = nullptr;
};

void PrintTo (const RunAheadCase& c, std::ostream* os) { *os << c.label; }

float input (long n, int channel)
{
    if (n == 2500 + channel)
        return std::numeric_limits<float>::quiet_NaN();
    const double level = n % 6000 < 2000 ? 0.7 : 0.05;
    return (float) (level * std::sin ((0.041 + 0.013 * channel) * (double) n + channel));
}

bool same (float a, float b) { return std::bit_cast<std::uint32_t> (a) == std::bit_cast<std::uint32_t> (b); }

FetSettings settingsFor (int model, int stage)
{
    auto s = fettest::settingsFor (model);
    s.stage = stage;
    s.thresh = -28.0;
    s.drive = 1.8;
    s.gateon = s.limiter = true;   // only "Crush 760" runs them
    return s;
}

class FetRunAhead : public ::testing::TestWithParam<RunAheadCase> {};
} // namespace

TEST_P (FetRunAhead, MatchesThePerSamplePathBitForBit)
{
    const auto& c = GetParam();
    EngineRun ahead (true, c.controls), plain (false, c.controls);
    auto settings = settingsFor (c.model, c.stage);
    auto blockControls = c.controls;

    // Block lengths below, at and above the stretch the engine runs ahead at once (even: the
    // analysis runs at half the engine rate).
    const int lengths[] = { 1024, 2, 700, 256, 258, 30, 1024, 512 };
    std::vector<float> aheadL, aheadR, plainL, plainR;
    long n = 0;

    for (int block = 0; block < 40; ++block)
    {
        if (c.settingsStep != nullptr)
            c.settingsStep (block, settings, blockControls);

        for (auto* run : { &ahead, &plain })
        {
            run->engine.setUnit (3, 0.4);
            run->engine.update (settings, blockControls);
            if (c.stateStep != nullptr)
                c.stateStep (block, run->engine);
        }

        const int length = lengths[block % std::size (lengths)];
        aheadL.resize ((size_t) length);
        aheadR.resize ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            aheadL[(size_t) i] = input (n + i, 0);
            aheadR[(size_t) i] = input (n + i, 1);
        }
        plainL = aheadL;
        plainR = aheadR;

        ahead.process (aheadL, aheadR);
        plain.process (plainL, plainR);

        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (same (aheadL[(size_t) i], plainL[(size_t) i])) << "left, block " << block << ", sample " << i;
            ASSERT_TRUE (same (aheadR[(size_t) i], plainR[(size_t) i])) << "right, block " << block << ", sample " << i;
        }

        const auto m = ahead.engine.meters (2), expected = plain.engine.meters (2);
        ASSERT_EQ (m.gainReductionDb, expected.gainReductionDb) << block;
        ASSERT_EQ (m.stage, expected.stage) << block;
        ASSERT_EQ (m.flux, expected.flux) << block;
        n += length;
    }

    // The scope saw the left channel's reduction (limiter included) at the same moments.
    EXPECT_GT (plain.meters.hitCount.load(), 0) << "the bursts must trigger captures";
    EXPECT_EQ (ahead.meters.hitCount.load(), plain.meters.hitCount.load());
    for (size_t bin = 0; bin < ahead.meters.attackScope.size(); ++bin)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (ahead.meters.attackScope[bin]),
                   std::bit_cast<std::uint32_t> (plain.meters.attackScope[bin])) << "scope bin " << bin;
}

namespace
{
FetStereoControls controls (double link, bool listen, float calibration = 1.0f)
{
    FetStereoControls c;
    c.link = link;
    c.listen = listen;
    c.calibration = calibration;
    return c;
}

void toggleColour (int block, FetSettings& s, FetStereoControls&)
{
    // Colour off for a while, then on again: the stretches wait for the blend to be back on.
    if (block == 6 || block == 12)
        s.coloron = block == 12;
}

void changeStageAndModel (int block, FetSettings& s, FetStereoControls&)
{
    // Crossfades, through a triode stretch and into another model.
    if (block == 5)
        s.stage = fetStage::pushPull;
    if (block == 9)
        s.stage = fetStage::triode;
    if (block == 14)
    {
        s.stage = fetStage::classA;
        s.model = fetModel::germanium;
    }
}

void driveTheLimiter (int, FetSettings& s, FetStereoControls&)
{
    // Little compression ahead of it and a gentle output stage, so the peaks reach the limiter.
    s.thresh = 0.0;
    s.ratio = 1.0;
    s.drive = 0.3;
}

void changeSupply (int block, FetSettings&, FetStereoControls& c)
{
    c.supply = 1.0 + 0.3 * std::sin (block);
}

void poisonControl (int block, FetStereoEngine& engine)
{
    // A control voltage spoilt from outside: the first cell of the block finds it, and the
    // circuit resets itself.
    if (block == 4 || block == 10)
        engine.channel (block == 4 ? 1 : 0).activeCircuit().detector.control = std::numeric_limits<double>::quiet_NaN();
}
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Stretches, FetRunAhead,
    ::testing::Values (RunAheadCase { "ClassA", fetModel::fet76, fetStage::classA, controls (1.0, false), {} },
                       RunAheadCase { "PushPull", fetModel::germanium, fetStage::pushPull, controls (0.5, false), {} },
                       RunAheadCase { "ListenAndCalibration", fetModel::fet76, fetStage::classA, controls (0.0, true, 1.7f), {} },
                       RunAheadCase { "ColourToggled", fetModel::fet76, fetStage::classA, controls (0.3, false), toggleColour, nullptr },
                       RunAheadCase { "StageAndModelChanges", fetModel::fet76, fetStage::classA, controls (1.0, false), changeStageAndModel, nullptr },
                       RunAheadCase { "PoisonedControl", fetModel::germanium, fetStage::classA, controls (1.0, false), nullptr, poisonControl },
                       RunAheadCase { "SupplySag", fetModel::fet76, fetStage::pushPull, controls (0.0, false), changeSupply, nullptr },
                       RunAheadCase { "CrushIntoItsLimiter", fetModel::crush760, fetStage::classA, controls (1.0, false, 4.0f), driveTheLimiter, nullptr },
                       RunAheadCase { "Precision", fetModel::precision, fetStage::classA, controls (1.0, false), {} }),
    [] (const auto& info) { return std::string (info.param.label); });

TEST (TanhFastBlock, EveryPathGivesTheScalarBits)
{
    // Both sides of the series switch, huge and non-finite arguments, and a length that leaves
    // a tail after the vectors.
    std::vector<double> in;
    for (double x = -40.0; x < 40.0; x += 0.0371)
        in.push_back (x);
    for (const double x : { 0.0, -0.0, 9.99e-4, -1.0e-3, 1.0e-300, 1.0e300, -1.0e300,
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() })
        in.push_back (x);
    in.push_back (std::numeric_limits<double>::quiet_NaN());

    for (const auto path : { jx::SimdPath::baseline, jx::SimdPath::avx2 })
    {
        if (! jx::runsSimdPath (path))
            continue;
        std::vector<double> out (in.size());
        jx::tanhFastBlock (in.data(), out.data(), (int) in.size(), path);
        for (size_t i = 0; i < in.size(); ++i)
        {
            const double expected = jx::tanhFast (in[i]);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (out[i])) << in[i];
            else
                EXPECT_EQ (std::bit_cast<std::uint64_t> (out[i]), std::bit_cast<std::uint64_t> (expected)) << in[i];
        }
    }
}
