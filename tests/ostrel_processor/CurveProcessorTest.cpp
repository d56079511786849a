/*
 * Runs the whole processor through the harness and reads the result from its engines, meters and
 * output. A test sets parameters, prepares a rate and block size, then sends audio; many change a
 * parameter afterwards and send more, so the processor's state carries over from run to run.
 * Engine 0 is the left channel and engine 1 the right. Below 88.2 kHz the engines run at twice the
 * host rate, which matters wherever a count is in engine samples.
 */
#include "OstrelTestHarness.h"

using namespace jx::ostrel;

namespace jx::test
{
struct RateCase
{
    double rate;
    int factor;
};

class CurveRates : public ::testing::TestWithParam<RateCase> {};

TEST_P (CurveRates, OversampleBelow88k2)
{
    const auto [rate, factor] = GetParam();
    OstrelHarness harness;
    harness.prepare (rate, 512);

    EXPECT_EQ (harness.processor.getOversamplingFactor(), factor);
    if (factor == 1)
        EXPECT_EQ (harness.processor.getLatencySamples(), 0);
    else
        EXPECT_GT (harness.processor.getLatencySamples(), 0);
    // The fade lasts 30 ms counted in engine samples, so the factor belongs in it: 0.03 * 48000 *
    // 2 = 2880.
    EXPECT_EQ (harness.processor.engine (0).crossfadeLength(), (int) (0.03 * rate * factor));
}

INSTANTIATE_TEST_SUITE_P (Rates, CurveRates, ::testing::Values (RateCase { 44100.0, 2 }, RateCase { 48000.0, 2 },
                                                               RateCase { 88200.0, 1 }, RateCase { 192000.0, 1 }));

//==============================================================================
struct AutomationCase
{
    const char* id;
    float value;
    bool crossfades;
    bool rightOnly = false;   // pair drift moves the right channel's parts only
};

class CurveAutomation : public ::testing::TestWithParam<AutomationCase> {};

TEST_P (CurveAutomation, OnlyCurveAndUnitControlsCrossfade)
{
    const auto c = GetParam();
    OstrelHarness harness;
    harness.prepare (48000.0, 64);
    harness.run (9600);
    ASSERT_EQ (harness.processor.engine (0).crossfadeRemaining(), 0);
    // Read from the left engine but compared with both channels below, which relies on the two
    // having the same active index at this point.
    const int before = harness.processor.engine (0).activeIndex();

    harness.set (c.id, c.value);
    // These 64 samples are 128 engine samples at 2x, far fewer than the 2880 of a fade, so a fade
    // that starts here is still running when it is checked.
    harness.run (64);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto& engine = harness.processor.engine (ch);
        const bool expected = c.crossfades && (ch == 1 || ! c.rightOnly);
        EXPECT_EQ (engine.crossfadeRemaining() > 0, expected) << c.id << " channel " << ch;
        EXPECT_EQ (engine.activeIndex() != before, expected) << c.id << " channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P (Controls, CurveAutomation, ::testing::Values (
    AutomationCase { "ratio", 7.0f, true }, AutomationCase { "brit", 1.0f, true },
    AutomationCase { "unit", 4.0f, true }, AutomationCase { "pair", 0.5f, true, true },
    AutomationCase { "attack", 1.0f, false }, AutomationCase { "release", 9.0f, false },
    AutomationCase { "audiomode", 2.0f, false }, AutomationCase { "detmode", 3.0f, false },
    AutomationCase { "coloron", 0.0f, false }, AutomationCase { "dist", 2.0f, false }),
    [] (const auto& test) { return std::string (test.param.id); });

TEST (CurveAutomation, RatioChangeMidSignalDoesNotJump)
{
    OstrelHarness harness;
    harness.set ("input", 12.0f);
    harness.prepare (48000.0, 128);
    auto lead = harness.run (24000, 0.5f, 2, 200.0);
    const float reduction = harness.processor.meterGr.load();
    ASSERT_GT (reduction, 6.0f);

    harness.set ("ratio", 7.0f);
    // The offset of 24000 continues the sine of the first run. The step from the last sample of
    // `lead` to the first of `after`, checked first below, then shows the processor's behaviour
    // and not a break in the source.
    auto after = makeSine (2, 4800, 200.0, 0.5f, 48000.0, 24000);
    harness.process (after);

    // A 200 Hz sine at this level moves by less than 0.05 per sample; a gain jump would not.
    float largest = std::abs (after.getSample (0, 0) - lead.getSample (0, 23999));
    for (int i = 1; i < after.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (after.getSample (0, i) - after.getSample (0, i - 1)));
    EXPECT_LT (largest, 0.05f);
}

//==============================================================================
TEST (CurveMono, NeverRunsTheRightChannel)
{
    OstrelHarness harness;
    // Image link is on so that the test covers the setting that ties the two sides together: with
    // one channel, the left engine must still take nothing from the right. The right engine's
    // values are compared exactly, as an engine that never ran stays precisely at rest.
    harness.set ("imagelink", 1.0f);
    harness.prepare (48000.0, 256, 1);
    auto out = harness.run (24000, 0.9f, 1);

    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (harness.processor.meterGr.load(), 3.0f);

    const auto& left = harness.processor.engine (0);
    const auto& right = harness.processor.engine (1);
    EXPECT_EQ (left.crossDetectorValue(), 0.0);
    EXPECT_EQ (left.linkValue(), 0.0);
    EXPECT_EQ (right.activeState().gain, 1.0);
    EXPECT_EQ (right.activeState().detectorSignal, 0.0);
    EXPECT_EQ (right.activeState().detectorMeter, 0.0);
}

TEST (CurveStereo, ImageLinkGivesBothSidesTheLargerReduction)
{
    for (const bool linked : { false, true })
    {
        OstrelHarness harness;
        // With `link` at 0 and the right side 40 dB quieter, the right channel has almost nothing
        // to reduce by itself. A reduction there must then come from image link.
        harness.set ("link", 0.0f);
        harness.set ("imagelink", linked ? 1.0f : 0.0f);
        harness.prepare (48000.0, 256);

        auto buffer = makeSine (2, 24000, 300.0, 0.9f, 48000.0);
        buffer.applyGain (1, 0, 24000, 0.01f);
        harness.process (buffer);

        const double left = harness.processor.engine (0).activeState().reductionDb();
        const double right = harness.processor.engine (1).activeState().reductionDb();
        ASSERT_GT (left, 3.0);
        if (linked)
            EXPECT_NEAR (right, left, 0.05);
        else
            EXPECT_LT (right, 0.1);
    }
}

//==============================================================================
TEST (CurveTransients, AClickAfterSilenceIsCountedAndCaptured)
{
    OstrelHarness harness;
    harness.set ("attack", 0.0f);
    harness.prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 24000);
    buffer.clear();
    for (int i = 12000; i < 24000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.9f * (float) std::sin (2.0 * M_PI * 300.0 * i / 48000.0));
    harness.process (buffer);

    // The tone goes on for 75 cycles after it starts, yet one hit and one capture are expected:
    // the onset counts, not each peak.
    const auto& meters = harness.processor.transientMeters();
    EXPECT_EQ (meters.hitCount.load(), 1);
    EXPECT_EQ (meters.scopeSequence.load(), 1);
    EXPECT_GE (meters.attackMs, 0.0f);
    EXPECT_LT (meters.attackMs, 2.0f);
    EXPECT_NEAR (meters.attackSpanMs.load(), 12.0f, 0.1f);
    EXPECT_GT (*std::max_element (meters.attackScope.begin(), meters.attackScope.end()), 3.0f);
}

TEST (CurvePower, OffKeepsSnapAndRestsTheEngineMeters)
{
    OstrelHarness harness;
    harness.set ("audiomode", 2.0f);
    harness.prepare (48000.0, 256);

    juce::AudioBuffer<float> buffer (2, 24000);
    buffer.clear();
    for (int i = 12000; i < 24000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 0.9f * (float) std::sin (2.0 * M_PI * 300.0 * i / 48000.0));
    harness.process (buffer);

    const float snap = harness.processor.transientMeters().meterSnap.load();
    // These meters must have moved first, or the zeros expected after power off would prove
    // nothing.
    ASSERT_NE (snap, 0.0f);
    ASSERT_GT (harness.processor.meterCell.load(), 0.0f);
    ASSERT_GT (harness.processor.meterDist.load(), 0.0f);
    ASSERT_GT (harness.processor.meterDet.load(), 0.0f);

    harness.set ("power", 0.0f);
    auto input = makeSine (2, 4800, 300.0, 0.9f, 48000.0);
    auto output = copyOf (input);
    harness.process (output);

    EXPECT_EQ (harness.processor.transientMeters().meterSnap.load(), snap);
    EXPECT_EQ (harness.processor.meterCell.load(), 0.0f);
    EXPECT_EQ (harness.processor.meterDist.load(), 0.0f);
    EXPECT_EQ (harness.processor.meterDet.load(), 0.0f);
    EXPECT_EQ (harness.processor.meterIn.load(), harness.processor.meterOut.load());
    // The first 2400 samples, 50 ms, are left out to give the switch to off time to finish. From
    // there on the output must equal the input bit for bit.
    for (int i = 2400; i < 4800; ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;
}

TEST (CurveAutogain, SideChainListenResetsTheMakeUp)
{
    OstrelHarness harness;
    harness.set ("autogain", 1.0f);
    harness.prepare (48000.0, 512);

    harness.run (48000);
    EXPECT_GT (harness.processor.meterAutogain.load(), 1.0f);

    harness.set ("sclisten", 1.0f);
    harness.run (4800);
    EXPECT_EQ (harness.processor.meterAutogain.load(), 0.0f);

    // Listening ended, but its fade-out still suspends the make-up on the first block after it.
    harness.set ("sclisten", 0.0f);
    // 256 samples fit into one block of the prepared 512, so the check sees that first block
    // alone.
    harness.run (256);
    EXPECT_EQ (harness.processor.meterAutogain.load(), 0.0f);
}

TEST (CurveListen, PlaysTheDetectorSignal)
{
    OstrelHarness harness;
    harness.set ("detmode", 2.0f);   // band: the listened signal is louder than the input at 5 kHz
    harness.set ("sclisten", 1.0f);
    harness.prepare (48000.0, 512);

    auto out = harness.run (24000, 0.05f, 2, 5000.0);
    // The RMS of a sine is its amplitude over sqrt(2), so the input is at -29.0 dB. The last 12000
    // samples hold 1250 whole cycles at 5 kHz, so no part cycle skews the measured level.
    const double inputDb = 20.0 * std::log10 (0.05 / std::sqrt (2.0));
    EXPECT_GT (rmsDb (out.getReadPointer (0, 12000), 12000), inputDb + 3.0);
}
} // namespace jx::test
