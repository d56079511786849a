/*
 * Runs the strip's real curve probe, with real EQ and compressor sweeps, against the test
 * processor. The fixture enables a probe and waits until each curve has been measured once, so the
 * tests count on from one and one. They then move parameters and check which counts rise, in what
 * order, and what the published curves look like. Since the probe reads the processor from its own
 * thread, each test waits for counts or passes rather than assuming that a change has been seen.
 */
#include "ProbeTestProcessor.h"
#include "plugins/strip/processor/StripCurveProbe.h"
#include "tests/support/ProbeLifetimes.h"
#include "tests/support/ProbeWaits.h"

#include <gtest/gtest.h>

#include <memory>

using namespace jx::strip;
using namespace jx::strip::test;
using namespace jx::test;

namespace
{
class StripProbeFixture : public ::testing::Test
{
protected:
    StripProbeFixture()
    {
        processor.hostRate.store (48000.0);
        probe = makeProbe();
        probe->enable();
        // Settles the baseline of one measurement per curve that the tests build on. A constructor
        // cannot use the ASSERT macros, which return from the function, so a timeout is only
        // recorded here.
        EXPECT_TRUE (eventually ([this] { return counts() == std::pair { 1, 1 }; }));
    }

    std::unique_ptr<StripCurveProbe> makeProbe()
    {
        // The callback holds this and is called by the probe while it works, so the fixture's
        // processor has to stay alive as long as the probe does.
        return std::make_unique<StripCurveProbe> (processor, processor.parameters,
                                                  [this] (EqSlot::Controls& eq, CompSlot::Controls& comp)
                                                  { processor.readControls (eq, comp); },
                                                  processor.hostRate);
    }

    std::pair<int, int> counts() const
    {
        return { probe->measurementsOf (StripCurveProbe::eqCurve), probe->measurementsOf (StripCurveProbe::compCurve) };
    }

    // Declared before the probe and therefore destroyed after it, which keeps the references and
    // the callback valid until the probe has stopped.
    ProbeTestProcessor processor;
    std::unique_ptr<StripCurveProbe> probe;
};

struct ChangeCase
{
    const char* name;
    const char* id;
    float value;
    int eqSweeps, compSweeps;   // after the change has held for a few passes
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class StripProbeChange : public StripProbeFixture, public ::testing::WithParamInterface<ChangeCase> {};
} // namespace

// Each curve is measured again when, and only when, a parameter it depends on moves.
TEST_P (StripProbeChange, RemeasuresTheCurvesThatDependOnTheParameter)
{
    processor.set (GetParam().id, GetParam().value);
    const std::pair expected { 1 + GetParam().eqSweeps, 1 + GetParam().compSweeps };
    // Rows that expect no sweep equal the baseline already, so there is nothing to wait for and
    // the three passes below do the testing. For the others those passes would reveal a sweep too
    // many: Cal must reach two and two, then stay there.
    if (expected != std::pair { 1, 1 })
    {
        ASSERT_TRUE (eventually ([&] { return counts() == expected; }));
    }
    ASSERT_TRUE (passesGo (*probe, 3));
    EXPECT_EQ (counts(), expected);
}

INSTANTIATE_TEST_SUITE_P (Parameters, StripProbeChange,
                          ::testing::Values (ChangeCase { "EqBand", "vzb1gain", 12.0f, 1, 0 },
                                             ChangeCase { "EqModel", "eqmodel", 1.0f, 1, 0 },
                                             ChangeCase { "Tilt", "tilt", 3.0f, 1, 0 },
                                             ChangeCase { "CompThreshold", "fetthresh", -40.0f, 0, 1 },
                                             ChangeCase { "CompModel", "compmodel", 3.0f, 0, 1 },
                                             ChangeCase { "Cal", "cal", 2.0f, 1, 1 },
                                             ChangeCase { "Unit", "unit", 4.0f, 1, 1 },
                                             ChangeCase { "Pair", "pair", 0.5f, 1, 1 },
                                             ChangeCase { "Gate", "gatethresh", -30.0f, 0, 0 },
                                             ChangeCase { "Output", "output", 6.0f, 0, 0 }),
                          [] (const auto& test) { return std::string (test.param.name); });

// An EQ change is measured on the pass that sees it; a compressor change waits for a pass
// without change. Both are set together here, just after a pass ends.
TEST_F (StripProbeFixture, MeasuresTheEqAtOnceAndTheCompressorOnceItsSettingsHeld)
{
    // Waiting for a pass to end leaves the pause before the next one for both settings, so that a
    // single pass sees the two changes together.
    const auto passes = probe->passes();
    ASSERT_TRUE (eventually ([&] { return probe->passes() > passes; }));
    processor.set ("vzb1gain", 6.0f);
    processor.set ("fetthresh", -30.0f);
    ASSERT_TRUE (eventually ([&] { return counts().first == 2; }));
    EXPECT_EQ (counts().second, 1) << "the compressor was swept on the pass that saw its change";
    EXPECT_TRUE (eventually ([&] { return counts().second == 2; }));
}

TEST_F (StripProbeFixture, PublishesBothCurvesWithTheEqAndTiltAndTheCompressorEngine)
{
    // This is a copy, so it keeps the first curves while the probe goes on to measure new ones.
    const auto flat = probe->curves();
    EXPECT_EQ (flat.comp.inDb.front(), -48.0f);
    EXPECT_EQ (flat.comp.inDb.back(), 0.0f);
    EXPECT_EQ (flat.eq.frequencies.front(), 20.0f);

    // The slots switched out still show their engines: the sweeps force them in.
    processor.set ("eqin", 0.0f);
    processor.set ("compin", 0.0f);
    processor.set ("vzb1gain", 12.0f);   // a low shelf at 100 Hz
    processor.set ("tilt", 6.0f);
    processor.set ("compmodel", 3.0f);   // FET to VCA
    ASSERT_TRUE (eventually ([&] { return counts() == std::pair { 2, 2 }; }));

    const auto moved = probe->curves();
    // The shelf adds 12 dB at 20 Hz and the tilt takes 6 away there, so about 6 dB is left, give
    // or take 2. At the top the shelf has faded and the tilt's rise remains.
    EXPECT_NEAR (moved.eq.db.front() - flat.eq.db.front(), 12.0f - 6.0f, 2.0f) << "shelf plus tilt at 20 Hz";
    EXPECT_GT (moved.eq.db.back() - flat.eq.db.back(), 4.0f) << "tilt at the top";
    // Only the model changed among the settings that shape the compressor curve, so a move of more
    // than 1 dB comes from the other engine.
    EXPECT_GT (std::abs (moved.comp.outDb.back() - flat.comp.outDb.back()), 1.0f) << "the new engine moves the curve";
    EXPECT_LT (moved.comp.outDb.back() - moved.comp.outDb.front(), 40.0f) << "48 dB in, at most 40 out: it compresses";
}

TEST (StripCurveProbe, MeasuresAt48kBeforeTheHostGivesARate)
{
    ProbeTestProcessor processor;   // never prepared
    // An empty argument takes the place of the callback that reads the controls; the probe must
    // still measure both curves without it.
    StripCurveProbe probe (processor, processor.parameters, {}, processor.hostRate);
    probe.enable();
    ASSERT_TRUE (eventually ([&] { return probe.measurements() == 2; }));
    EXPECT_EQ (probe.preparedRate(), 48000.0);
}

// A processor destroyed at any point of its probe's work - idle, mid-pass, mid-sweep - stops it
// within moments rather than after the sweep.
TEST (StripCurveProbe, StopsPromptlyAtAnyPointOfItsWork)
{
    ProbeTestProcessor processor;
    expectPromptStopsOverLifetimes (27, [&] (int lifetime)
    {
        // The two remainders repeat together only after 120 lifetimes, the least common multiple
        // of 40 and 12, so neighbouring lifetimes never sweep the same settings. Both stay inside
        // their ranges: 0 to -39 dB and 0 to 11 dB.
        processor.set ("fetthresh", (float) -(lifetime % 40));
        processor.set ("vzb1gain", (float) (lifetime % 12));
        // The callback outlives this factory call, so it captures the processor itself, which is
        // declared outside and lasts longer than the probes made here.
        return std::make_unique<StripCurveProbe> (processor, processor.parameters,
                                                  [&processor] (EqSlot::Controls& eq, CompSlot::Controls& comp)
                                                  { processor.readControls (eq, comp); },
                                                  processor.hostRate);
    });
}
