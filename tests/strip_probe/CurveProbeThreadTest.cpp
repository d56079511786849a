/*
 * Runs a small CurveProbeThread subclass against a live processor and watches, through its
 * counters, when it makes passes, prepares its engine and measures. The probe works in the
 * background, looking at parameters and host rate pass by pass; the tests change one of them and
 * wait for a count to move. Checks that nothing happens first let time or further passes go by,
 * since an unchanged count means little without them. The probe refers to the processor and its
 * rate, so the processor is declared first and outlives it.
 */
#include "ProbeTestProcessor.h"
#include "plugins/strip/dsp/CompTransferSweep.h"
#include "shell/processor/CurveProbeThread.h"
#include "tests/support/FrameworkEnvironment.h"
#include "tests/support/ProbeLifetimes.h"
#include "tests/support/ProbeWaits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace jx;
using namespace jx::strip::test;
using namespace jx::test;

namespace
{
// Registered during static initialisation, so googletest sets it up before the first test runs.
// Googletest owns and deletes the object; the variable is only there to make the call happen.
const auto* environment = ::testing::AddGlobalTestEnvironment (new jx::test::FrameworkEnvironment ("sp"));

/** A probe as the three-slot compressor builds one: one compressor slot measured once its
    settings held for a pass, plus an instant curve that only counts. */
class OneSlotProbe final : public CurveProbeThread
{
public:
    // Curve 0 follows tilt at once; curve 1 follows the fet and comp prefixes plus exactly cal,
    // unit and pair, without mixing in their IDs. startProbe belongs in the body, once slot and
    // result exist, because the probe calls back into prepareEngines and measure, which use them.
    OneSlotProbe (ProbeTestProcessor& p, const std::atomic<double>& rate)
        : CurveProbeThread ("probe under test", p, rate,
                            { { { { "tilt" } }, CurveWatch::Timing::atOnce },
                              { { { "fet", "comp" }, { "cal", "unit", "pair" }, false }, CurveWatch::Timing::onceStill } }),
          processor (p)
    {
        startProbe();
    }

    // Stopping has to happen here and not in the base destructor: by then slot and result would be
    // gone and the overrides no longer in force.
    ~OneSlotProbe() override { stopProbe(); }

    std::atomic<double> lastPrepared { 0.0 };

private:
    void prepareEngines (double sampleRate) override
    {
        slot.prepare (sampleRate, strip::transfer_sweep::blockSize, 1);
        // Stored after the slot is prepared, so a test that sees the new rate knows that preparing
        // is done.
        lastPrepared.store (sampleRate);
    }

    void measure (int index, double sampleRate) override
    {
        if (index == 0)
        {
            // Curve 0 carries no data, so it publishes a change that does nothing.
            publish (0, [] {});
            return;
        }
        strip::EqSlotControls eq;
        strip::CompSlot::Controls controls;
        processor.readControls (eq, controls);
        // Stopping the probe ends the sweep early through shouldExit. There is then no curve,
        // nothing is published and result keeps its former content.
        if (const auto curve = strip::measureTransfer (slot, controls, sampleRate, [this] { return shouldExit(); }))
            publish (1, [&] { result = *curve; });
    }

    ProbeTestProcessor& processor;
    strip::CompSlot slot;
    strip::TransferCurve result;
};
} // namespace

TEST (CurveProbeThread, MeasuresNothingUntilEnabledAndEverythingOnceEnabled)
{
    ProbeTestProcessor processor;
    processor.hostRate.store (48000.0);
    OneSlotProbe probe (processor, processor.hostRate);

    std::this_thread::sleep_for (std::chrono::milliseconds (600));   // a couple of idle passes
    EXPECT_EQ (probe.passes(), 0);
    EXPECT_EQ (probe.measurements(), 0);
    EXPECT_EQ (probe.preparedRate(), 0.0);

    probe.enable();
    ASSERT_TRUE (eventually ([&] { return probe.measurementsOf (0) == 1 && probe.measurementsOf (1) == 1; }));
    EXPECT_EQ (probe.measurements(), 2);
}

TEST (CurveProbeThread, EnablingAgainRemeasuresUnchangedSettings)
{
    ProbeTestProcessor processor;
    OneSlotProbe probe (processor, processor.hostRate);
    probe.enable();
    ASSERT_TRUE (eventually ([&] { return probe.measurementsOf (1) == 1; }));
    probe.disable();
    const auto passes = probe.passes();
    std::this_thread::sleep_for (std::chrono::milliseconds (600));
    EXPECT_EQ (probe.passes(), passes) << "a disabled probe makes no passes";

    // No parameter has moved since the first measurement, so a second one can only come from
    // enabling again, and both kinds of timing have to deliver it.
    probe.enable();
    EXPECT_TRUE (eventually ([&] { return probe.measurementsOf (0) == 2 && probe.measurementsOf (1) == 2; }));
}

struct RateCase
{
    const char* name;
    double hostRate;
    double measuredAt;
};

class CurveProbeRate : public ::testing::TestWithParam<RateCase> {};

// Before the host prepares (rate 0), or at a rate no engine runs at, curves are measured at 48 kHz.
TEST_P (CurveProbeRate, MeasuresAtTheHostRateOr48k)
{
    // 8000 Hz is the lowest rate in the table taken as it is, while 7999 falls back. Negative
    // rates and NaN must fall back too, so that no engine is prepared with them.
    EXPECT_EQ (CurveProbeThread::measuringRate (GetParam().hostRate), GetParam().measuredAt);
}

INSTANTIATE_TEST_SUITE_P (Rates, CurveProbeRate,
                          ::testing::Values (RateCase { "Unprepared", 0.0, 48000.0 }, RateCase { "Below8k", 7999.0, 48000.0 },
                                             RateCase { "Negative", -44100.0, 48000.0 },
                                             RateCase { "NotANumber", std::numeric_limits<double>::quiet_NaN(), 48000.0 },
                                             RateCase { "Exactly8k", 8000.0, 8000.0 }, RateCase { "At44k1", 44100.0, 44100.0 },
                                             RateCase { "At96k", 96000.0, 96000.0 }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (CurveProbeThread, PreparesAtTheHostRateAndAgainWhenItMoves)
{
    ProbeTestProcessor processor;   // not prepared: rate 0
    OneSlotProbe probe (processor, processor.hostRate);
    probe.enable();
    ASSERT_TRUE (eventually ([&] { return probe.measurementsOf (1) == 1; }));
    EXPECT_EQ (probe.preparedRate(), 48000.0);
    EXPECT_EQ (probe.lastPrepared.load(), 48000.0);

    processor.prepareToPlay (44100.0, 512);
    ASSERT_TRUE (eventually ([&] { return probe.measurementsOf (1) == 2; })) << "a new rate measures again";
    EXPECT_EQ (probe.lastPrepared.load(), 44100.0);
    // Tilt has not moved, yet its curve is measured again as well: a new rate outdates both
    // curves, whatever parameters they watch.
    EXPECT_EQ (probe.measurementsOf (0), 2);

    processor.prepareToPlay (44100.3, 512);   // less than half a hertz: nothing to do
    // Several passes must go by before the counts mean anything, since curve 1 would need a
    // changed pass and then a still one before being swept.
    ASSERT_TRUE (passesGo (probe, 3));
    EXPECT_EQ (probe.lastPrepared.load(), 44100.0);
    EXPECT_EQ (probe.measurementsOf (1), 2);
}

// Destroying the processor stops its probe mid-sweep within moments, not after the sweep: 200
// lifetimes, each enabled for a random time and so ending at any point of a pass or a sweep.
TEST (CurveProbeThread, StopsPromptlyAtAnyPointOfItsWork)
{
    ProbeTestProcessor processor;
    expectPromptStopsOverLifetimes (26, [&] (int lifetime)
    {
        // Runs from 0 down to -39 dB, inside the parameter's range of -60 to 0.
        processor.set ("fetthresh", (float) -(lifetime % 40));   // each lifetime a new curve
        return std::make_unique<OneSlotProbe> (processor, processor.hostRate);
    });
}
