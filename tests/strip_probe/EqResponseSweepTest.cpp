/*
 * Checks how an EQ slot's frequency response is measured, using a fake slot of known gain so that
 * the right answer is known beforehand. The sweep helper prepares a new tilt filter at the wanted
 * rate and runs a shared EqResponseSweep, which feeds the slot block by block and returns
 * frequencies with their levels, or nothing when told to stop. Because the slot itself is flat,
 * any slope in the result comes from the tilt. The slot's flags and block count show what the
 * sweep handed to it.
 */
#include "plugins/strip/dsp/EqSlotControls.h"
#include "plugins/strip/processor/EqResponseSweep.h"
#include "shell/dsp/ExactlyEqual.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace jx::strip;

namespace
{
/** Stands in for an EQ slot: a fixed gain; remembers what it was given. */
struct GainSlot
{
    using Controls = EqSlotControls;

    float gain = 1.0f;
    int blocks = 0;
    bool controlsForced = true;
    bool monoOnly = true;
    Controls last;

    void setControls (const Controls& c)
    {
        last = c;
        // Sticky like the mono flag below: one wrong call among many is enough to fail the test.
        controlsForced = controlsForced && c.eqin && jx::exactlyEqual (c.rail, 1.0f) && c.quality;
    }

    void process (float* left, float* right, int n)
    {
        monoOnly = monoOnly && right == nullptr && n == EqResponseSweep::blockSize;
        for (int i = 0; i < n; ++i)
            left[i] *= gain;
        ++blocks;
    }
};

const std::function<bool()> never = [] { return false; };

std::optional<EqResponse> sweep (GainSlot& slot, double tiltDb = 0.0, double rate = 48000.0,
                                 const std::function<bool()>& shouldExit = never, EqSlotControls controls = {})
{
    // One sweeper serves all the calls in this file, so a result must not depend on the sweeps
    // before it, including those cut short by an exit request.
    static EqResponseSweep sweeper;
    TiltFilter tilt;
    // The tilt has to be prepared at the same rate the sweep is given, or its slope would sit at
    // the wrong frequencies.
    tilt.prepare (rate);
    return sweeper.measure (slot, tilt, controls, tiltDb, rate, shouldExit);
}
} // namespace

TEST (EqResponseSweep, ReadsNinetySixLogSpacedPointsFrom20HzTo24kHz)
{
    GainSlot slot;
    const auto response = sweep (slot);
    ASSERT_TRUE (response.has_value());
    EXPECT_FLOAT_EQ (response->frequencies.front(), 20.0f);
    EXPECT_NEAR (response->frequencies.back(), 24000.0f, 0.5f);
    // 96 points leave 95 steps over a span of 24000 / 20 = 1200, so each frequency is about 1.0775
    // times the one before.
    const auto ratio = std::pow (1200.0, 1.0 / 95.0);
    for (int i = 1; i < EqResponse::numPoints; ++i)
        EXPECT_NEAR (response->frequencies[(size_t) i] / response->frequencies[(size_t) i - 1], ratio, 1.0e-4);
    for (auto db : response->db)
        EXPECT_NEAR (db, 0.0f, 0.01f) << "a flat slot reads 0 dB everywhere";
}

struct ClampCase
{
    const char* name;
    float gain;
    float expectedDb;
};

class EqResponseClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P (EqResponseClamp, ReadsTheGainWithinPlusMinus60Db)
{
    GainSlot slot;
    slot.gain = GetParam().gain;
    const auto response = sweep (slot);
    ASSERT_TRUE (response.has_value());
    for (auto db : response->db)
        EXPECT_NEAR (db, GetParam().expectedDb, 0.01f);
}

// Expected levels are 20 * log10 of the gain: 0.01 gives -40, and 10000 gives 80, cut to 60. Zero
// gain has no finite level in dB and must land on the lower limit.
INSTANTIATE_TEST_SUITE_P (Gains, EqResponseClamp,
                          ::testing::Values (ClampCase { "Plus20Db", 10.0f, 20.0f }, ClampCase { "Minus40Db", 0.01f, -40.0f },
                                             ClampCase { "Plus80DbClamped", 10000.0f, 60.0f },
                                             ClampCase { "Minus80DbClamped", 0.0001f, -60.0f },
                                             ClampCase { "SilentClamped", 0.0f, -60.0f }),
                          [] (const auto& test) { return std::string (test.param.name); });

// The tilt follows the slot: +6 dB tilts the response from -6 dB at the bottom to +6 at the top,
// at any rate.
TEST (EqResponseSweep, IncludesTheTilt)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        GainSlot slot;
        const auto response = sweep (slot, 6.0, rate);
        ASSERT_TRUE (response.has_value());
        EXPECT_NEAR (response->db.front(), -6.0f, 0.3f) << rate;
        // Half of 44100 is 22050 Hz, short of the 24 kHz where the curve ends at 48 kHz, yet at
        // that rate too the top must stay tilted up and the curve must not dip on the way.
        EXPECT_GT (response->db.back(), 4.0f) << rate;
        for (int i = 1; i < EqResponse::numPoints; ++i)
            EXPECT_GE (response->db[(size_t) i], response->db[(size_t) i - 1] - 0.01f) << rate;
    }
}

TEST (EqResponseSweep, MeasuresTheSlotSwitchedInAtNominalRailAndFullQuality)
{
    GainSlot slot;
    EqSlotControls controls;
    controls.eqin = false;
    controls.rail = 0.6f;
    controls.quality = false;
    controls.vzdrive = 70.0f;
    ASSERT_TRUE (sweep (slot, 0.0, 48000.0, never, controls).has_value());
    EXPECT_TRUE (slot.controlsForced);
    EXPECT_TRUE (slot.monoOnly);
    EXPECT_EQ (slot.last.vzdrive, 70.0f);
    // After the warm-up the slot sees one stretch of fftSize samples, cut into blocks, and nothing
    // more.
    EXPECT_EQ (slot.blocks, EqResponseSweep::warmUpBlocks + EqResponseSweep::fftSize / EqResponseSweep::blockSize);
}

TEST (EqResponseSweep, AnExitRequestStopsBeforeTheNextBlockWithoutAResult)
{
    // Each count must stay below the length of a whole sweep, otherwise the sweep would finish and
    // return a response.
    for (int allowed : { 0, 3, 12, 20, 43 })
    {
        GainSlot slot;
        int asked = 0;
        EXPECT_FALSE (sweep (slot, 0.0, 48000.0, [&] { return asked++ >= allowed; }).has_value()) << allowed;
        EXPECT_EQ (slot.blocks, allowed);
    }
}
