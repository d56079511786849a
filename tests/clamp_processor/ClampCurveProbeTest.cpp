/*
 * Checks when the curve probe measures a slot and what a finished curve holds. The probe advances
 * in passes of its own, so the tests poll the per-slot counts for work they expect, and let
 * further passes go by before claiming that nothing more was measured. The fixture leaves every
 * count at 1, and expectations build on that baseline.
 */
#include "ClampTestHarness.h"
#include "plugins/clamp/processor/ClampCurveProbe.h"
#include "tests/support/ProbeWaits.h"

namespace jx::test
{
namespace
{
/** A prepared instance whose editor has opened, with every slot measured once. */
class ClampProbeFixture : public ::testing::Test
{
protected:
    // Prepares first, then enables as an opening editor does. The wait uses EXPECT because gtest's
    // ASSERT macros cannot be used in a constructor.
    ClampProbeFixture()
    {
        h.prepare (48000.0, 512);
        probe().enable();
        EXPECT_TRUE (eventually ([this] { return counts() == std::array { 1, 1, 1 }; }));
    }

    clamp::ClampCurveProbe& probe() { return h.processor.getProbe(); }

    // The three counts are read one after another, not as one snapshot, so a caller may briefly
    // see a mixture.
    std::array<int, 3> counts()
    {
        return { probe().measurementsOf (0), probe().measurementsOf (1), probe().measurementsOf (2) };
    }

    ClampHarness h;
};

struct ChangeCase
{
    const char* name;
    const char* id;
    float value;
    std::array<int, 3> sweeps;   // after the change has held for a few passes
};

class ClampProbeChange : public ClampProbeFixture, public ::testing::WithParamInterface<ChangeCase> {};
} // namespace

TEST_F (ClampProbeFixture, EachSlotsCurveHoldsTheSweepLevelsAndBoundedOutputs)
{
    for (const auto& curve : probe().curves())
    {
        for (int j = 0; j < 17; ++j)
        {
            // The levels run from -48 in steps of 3 to -48 + 3 * 16 = 0 dB. They are whole numbers
            // that a float holds exactly, so exact comparison works.
            EXPECT_EQ (curve.inDb[(size_t) j], -48.0f + 3.0f * (float) j);
            EXPECT_GE (curve.outDb[(size_t) j], -90.0f);
            EXPECT_LE (curve.outDb[(size_t) j], 24.0f);
        }
    }

    // Slot C is switched out at first, but its engine is measured all the same.
    const auto curves = probe().curves();
    // The input spans 48 dB; an output span below 40 dB shows that the gain is reduced towards the
    // top.
    EXPECT_LT (curves[2].outDb.back() - curves[2].outDb.front(), 40.0f) << "the VCA compresses";
}

TEST_F (ClampProbeFixture, ReopeningTheEditorMeasuresAllThreeAgain)
{
    probe().disable();
    probe().enable();
    // Counts carry on across disable and enable, hence 2 and not 1.
    EXPECT_TRUE (eventually ([this] { return counts() == std::array { 2, 2, 2 }; }));
}

// A slot is measured again when, and only when, one of its own parameters or a shared one moves.
TEST_P (ClampProbeChange, RemeasuresTheSlotsThatDependOnTheParameter)
{
    h.set (GetParam().id, GetParam().value);
    std::array<int, 3> expected {};
    // The fixture's first sweep plus the case's own: { 1, 0, 0 } becomes { 2, 1, 1 }.
    for (std::size_t k = 0; k < 3; ++k)
        expected[k] = 1 + GetParam().sweeps[k];

    // Without an expected sweep the counts match already, and only the passes below can prove
    // anything.
    if (expected != std::array { 1, 1, 1 })
    {
        ASSERT_TRUE (eventually ([&] { return counts() == expected; }));
    }
    // Three more passes give a surplus sweep the time to show up.
    ASSERT_TRUE (passesGo (probe(), 3));
    EXPECT_EQ (counts(), expected);
}

// Cal and unit reach all three engines. Order and bleed change no slot's own curve, so they must
// cause no sweep.
INSTANTIATE_TEST_SUITE_P (Parameters, ClampProbeChange,
                          ::testing::Values (ChangeCase { "SlotADrive", "c1drive", 6.0f, { 1, 0, 0 } },
                                             ChangeCase { "SlotBModel", "c2model", 3.0f, { 0, 1, 0 } },
                                             ChangeCase { "SlotCThreshold", "c3vcathresh", -30.0f, { 0, 0, 1 } },
                                             ChangeCase { "Cal", "cal", 2.0f, { 1, 1, 1 } },
                                             ChangeCase { "Unit", "unit", 3.0f, { 1, 1, 1 } },
                                             ChangeCase { "Order", "order", 5.0f, { 0, 0, 0 } },
                                             ChangeCase { "Bleed", "bleed", 2.0f, { 0, 0, 0 } }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST_F (ClampProbeFixture, ASlotWhoseSettingsMoveAtEveryPassWaitsUntilTheyHoldStill)
{
    for (int pass = 0; pass < 6; ++pass)
    {
        ASSERT_TRUE (passesGo (probe(), 1));
        // Alternating between 3 and -3 makes every pass find a value other than the last one.
        h.set ("c2makeup", (float) (pass % 2 == 0 ? 3 : -3));
    }
    EXPECT_EQ (counts()[1], 1) << "slot B was swept while its settings moved";

    // The value now rests at -3, set in pass 5, and the postponed sweep follows once.
    EXPECT_TRUE (eventually ([this] { return counts()[1] == 2; }));
    EXPECT_EQ (counts()[0], 1);
}

TEST_F (ClampProbeFixture, ANewHostRateMeasuresEverySlotAgainAtThatRate)
{
    h.prepare (96000.0, 512);
    EXPECT_TRUE (eventually ([this] { return counts() == std::array { 2, 2, 2 }; }));
    EXPECT_EQ (probe().preparedRate(), 96000.0);
}
} // namespace jx::test
