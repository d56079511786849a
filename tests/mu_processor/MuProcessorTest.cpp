#include "MuTestHarness.h"

namespace jx::test
{
namespace
{
double rmsOf (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    return rms (buffer.getReadPointer (channel, from), buffer.getNumSamples() - from);
}
} // namespace

//==============================================================================
struct RateCase
{
    double rate;
    int factor;
};

class MuRate : public ::testing::TestWithParam<RateCase> {};

TEST_P (MuRate, StagesRunAtTwiceTheRateBelow88k)
{
    const auto [rate, factor] = GetParam();
    MuHarness h;
    h.prepare (rate, 512);

    EXPECT_EQ (h.processor.getOversamplingFactor(), factor);
    EXPECT_EQ (h.processor.slots().stage (0, 0).processRate, rate * factor);

    if (factor == 1)
        EXPECT_EQ (h.processor.getLatencySamples(), 0);
    else
        EXPECT_EQ (h.processor.getLatencySamples(), juce::roundToInt (h.processor.getOversamplingLatency()));
}

INSTANTIATE_TEST_SUITE_P (Rates, MuRate,
                          ::testing::Values (RateCase { 44100.0, 2 }, RateCase { 48000.0, 2 }, RateCase { 88200.0, 1 },
                                             RateCase { 96000.0, 1 }));

//==============================================================================
TEST (MuProcessor, DeltaNullsAgainstTheDrivenInputWhenNothingCompresses)
{
    // The delta subtracts the input after the input gain, so with the stages idle it plays
    // almost nothing, however much the input knob drives them.
    for (const float inputDb : { 0.0f, 6.0f, 10.0f })
    {
        SCOPED_TRACE (inputDb);
        const float amplitude = 0.003f;   // -50 dBFS: at most -40 dBFS at the stages, barely compressed
        const auto level = [&] (bool deltaOn)
        {
            MuHarness h;
            h.set ("input", inputDb);
            h.set ("delta", deltaOn ? 1.0f : 0.0f);
            h.prepare (48000.0, 256);
            const auto out = h.run (1.0, amplitude);
            return rmsOf (out, 0, 24000);
        };

        const double dry = level (false);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (dry / (amplitude / std::sqrt (2.0))), inputDb, 0.3);
        EXPECT_LT (juce::Decibels::gainToDecibels (level (true) / dry), -35.0);
    }
}

TEST (MuProcessor, UnitChangeCrossfadesAndTurnsAroundWhenUndone)
{
    MuHarness h;
    h.prepare (48000.0, 96);   // 2 ms blocks
    h.run (0.1, 0.1f);
    ASSERT_FALSE (h.processor.slots().isCrossfading());

    h.set ("unit", 3.0f);
    h.run (0.01, 0.1f);
    const auto& slots = h.processor.slots();
    EXPECT_EQ (slots.slotConfig (slots.activeSlot()).unit, 3);
    EXPECT_NEAR (slots.crossfadePosition(), 1.0f / 3.0f, 0.02f);

    h.set ("unit", 1.0f);
    h.run (0.002, 0.1f);
    EXPECT_EQ (slots.slotConfig (slots.activeSlot()).unit, 1);
    EXPECT_NEAR (slots.crossfadePosition(), 1.0f - 1.0f / 3.0f + 1.0f / 15.0f, 0.02f) << "the fade ran back";

    h.run (0.012, 0.1f);
    EXPECT_FALSE (slots.isCrossfading()) << "the way back takes what the way out had taken";
}

TEST (MuProcessor, ModeAndChannelModeAreSlotChangesTooButBiasIsNot)
{
    struct Case
    {
        const char* id;
        float value;
        bool crossfades;
    };

    for (const auto& c : { Case { "mode", 1.0f, true }, Case { "channelmode", 2.0f, true }, Case { "bias", 0.5f, false },
                           Case { "timeconst", 4.0f, false }, Case { "pair", 1.0f, false } })
    {
        SCOPED_TRACE (c.id);
        MuHarness h;
        h.prepare (48000.0, 256);
        h.run (0.05, 0.1f);
        h.set (c.id, c.value);
        h.run (0.01, 0.1f);
        EXPECT_EQ (h.processor.slots().isCrossfading(), c.crossfades);
    }
}

TEST (MuProcessor, MetersShowCompressionControlVoltageAndBite)
{
    MuHarness h;
    h.set ("input", 12.0f);
    h.set ("bias", 1.0f);
    h.prepare (48000.0, 512);

    h.run (0.5, 0.0f);
    EXPECT_EQ (h.processor.meterGr.load(), 0.0f);

    h.run (0.02, 0.5f);   // a loud onset drives the hot grids into conduction
    EXPECT_GT (h.processor.meterBite.load(), 0.5f);

    h.run (1.0, 0.5f);
    EXPECT_GT (h.processor.meterGr.load(), 6.0f);
    EXPECT_GT (h.processor.meterCv.load(), 10.0f);

    h.set ("power", 0.0f);
    h.run (0.1, 0.5f);
    EXPECT_EQ (h.processor.meterGr.load(), 0.0f);
    EXPECT_EQ (h.processor.meterCv.load(), 0.0f);
    EXPECT_EQ (h.processor.meterBite.load(), 0.0f);
}

TEST (MuProcessor, MonoBusRunsTheLeftStagesAlone)
{
    for (const float channelMode : { 0.0f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (channelMode);
        MuHarness h;
        h.set ("channelmode", channelMode);
        h.prepare (48000.0, 256, 1);
        const auto out = h.run (0.5, 0.3f, 1);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (h.processor.meterGr.load(), 1.0f);
        EXPECT_EQ (h.processor.slots().stage (0, 1).sidechain.c1Volts, 0.0) << "the right stage stays at rest";
    }
}

TEST (MuProcessor, DriveCompAutogainAddsBackTheReductionLessTheInput)
{
    MuHarness h;
    h.set ("input", 12.0f);
    h.set ("autogain", 1.0f);
    h.prepare (48000.0, 512);
    h.run (8.0, 0.05f);

    const float gr = h.processor.meterGr.load();
    ASSERT_GT (gr, 3.0f);
    EXPECT_NEAR (h.processor.meterAutogain.load(), gr - 12.0f, 1.0f);
}

TEST (MuProcessor, MatchBypassHoldsItsGainInSilence)
{
    MuHarness h;
    h.set ("autogain", 2.0f);
    h.set ("input", 10.0f);
    h.prepare (48000.0, 512);
    h.run (6.0, 0.05f);
    const float held = h.processor.meterAutogain.load();
    ASSERT_LT (held, -3.0f) << "matching bypass takes the input drive back";

    h.run (3.0, 0.0f);
    EXPECT_EQ (h.processor.meterAutogain.load(), held);
}
} // namespace jx::test

namespace jx::test
{
TEST (MuProcessor, AutogainStaysWithin24dBAndMovesAtMost6dBPerSecond)
{
    MuHarness h;
    h.set ("autogain", 1.0f);
    h.set ("input", -24.0f);
    h.prepare (48000.0, 480);   // 10 ms blocks
    h.run (1.0, 0.01f);

    // Nothing compresses: the correction takes the whole input cut back, and no more than 24 dB.
    EXPECT_NEAR (h.processor.meterAutogain.load(), 24.0f, 1.0e-3f);

    h.set ("input", 24.0f);
    float previous = h.processor.meterAutogain.load();

    for (int block = 0; block < 100; ++block)
    {
        h.run (0.01, 0.01f);
        const float now = h.processor.meterAutogain.load();
        ASSERT_LE (previous - now, 0.06f + 1.0e-4f) << "block " << block;
        previous = now;
    }

    EXPECT_NEAR (h.processor.meterAutogain.load(), 18.0f, 0.1f) << "one second at 6 dB/s";
}
} // namespace jx::test

namespace jx::test
{
namespace
{
/** Seconds after a half-second burst of white noise of this peak until the 1 kHz tone that
    follows it is back for good: the end of the last 50 ms in the following 10 s that lie more
    than 40 dB below the tone's level before the burst. */
double recoveryAfterBurst (int timeConstant, float burstPeak)
{
    constexpr double rate = 48000.0;
    constexpr int window = 2400;   // 50 ms
    MuHarness h;
    h.set ("timeconst", (float) timeConstant);
    h.prepare (rate, 480);
    const auto before = h.run (2.0, 0.1f);
    const double settled = rms (before.getReadPointer (0, 86400), 9600);

    juce::AudioBuffer<float> burst (2, 24000);
    juce::Random random (99);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < burst.getNumSamples(); ++i)
            burst.setSample (ch, i, burstPeak * (2.0f * random.nextFloat() - 1.0f));

    h.process (burst);

    double lastQuiet = 0.0;

    for (int k = 1; k <= 200; ++k)
    {
        const auto after = h.run ((double) window / rate, 0.1f);

        if (! (rms (after.getReadPointer (0), window) > settled * 0.01))
            lastQuiet = k * (double) window / rate;
    }

    return lastQuiet;
}
} // namespace

// A burst far over full scale drives the grids past any real swing; their current must not
// charge the timing network beyond the stage's rails, or the tubes stay cut off for seconds.
// However loud the burst, the unit comes back about as soon as after one at +40 dBFS.
TEST (MuProcessor, RecoversFromABurstFarOverFullScaleAsFromOneAt40dB)
{
    for (const int timeConstant : { 4, 5 })   // "5 · 2 / 10 s auto", "6 · 0.3 / 10 / 25 s auto"
    {
        const double reference = recoveryAfterBurst (timeConstant, 100.0f);
        EXPECT_LT (reference, 3.0) << "time constant " << timeConstant + 1;

        for (const float peak : { 1000.0f, 1.0e4f, 1.0e6f })
        {
            SCOPED_TRACE ("time constant " + std::to_string (timeConstant + 1) + ", burst peak " + std::to_string (peak));
            EXPECT_LE (recoveryAfterBurst (timeConstant, peak), reference + 1.0);
        }
    }
}
} // namespace jx::test
