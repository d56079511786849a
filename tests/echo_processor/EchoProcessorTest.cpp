/*
 * Drives the echo processor through a host harness and checks its settings, gains, power switch,
 * bus layouts and meters. A test sets parameters through an Echo's harness, runs buffers, then
 * reads the output samples or the processor's meters. The harness is prepared at 48 kHz, so a
 * millisecond is 48 samples. Trims that must hold from the first sample are set before another
 * prepare; without one, a trim change is expected to glide.
 */
#include "plugins/echo/processor/EchoProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using namespace jx::echo;
using jx::test::ProcessorHarness;

namespace
{
/** An echo driven the way a host drives it. */
struct Echo
{
    EchoProcessor processor;
    // Must stay below the processor it is built from, as members are constructed in declaration
    // order.
    ProcessorHarness host { processor };

    // A gtest ASSERT returns from its function, which a constructor does not allow, so a failed
    // prepare is only recorded.
    explicit Echo (int channels = 2, int block = 512) { EXPECT_TRUE (host.prepare (48000.0, block, channels)); }

    // Takes a copy, so the caller's buffer stays untouched as the reference to compare with.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> audio)
    {
        host.process (audio);
        return audio;
    }
};
} // namespace

TEST (EchoParameters, AFreshInstanceReadsTheDefaultSettingsWithANominalRail)
{
    Echo echo;
    const auto s = echo.processor.readSettings();
    EXPECT_EQ (s.mode, 4);
    EXPECT_EQ (s.arrow, 0);
    EXPECT_DOUBLE_EQ (s.rate, 0.5);
    EXPECT_EQ (s.rail, 1.0);
    EXPECT_TRUE (s.saturation);
    EXPECT_EQ (echo.processor.getTailLengthSeconds(), 12.0);

    struct Case { float index; int mode; };
    // The parameter holds a zero-based index while the settings count modes from 1: index 6 reads
    // as mode 7.
    for (const auto& c : { Case { 0.0f, 1 }, Case { 11.0f, 12 }, Case { 6.0f, 7 } })
    {
        echo.host.set ("mode", c.index);
        EXPECT_EQ (echo.processor.readSettings().mode, c.mode);
    }

    EXPECT_FLOAT_EQ (echo.host.parameter ("draw")->convertFrom0to1 (0.5f), 1.0f);
    EXPECT_NEAR (echo.host.parameter ("cal")->convertFrom0to1 (0.5f), 1.732f, 0.001f);
}

TEST (EchoProcessor, DryPassesAtUnityAndTheTrimsScaleWhatTheyShould)
{
    // With the repeats and the reverb down, only the dry path is heard.
    struct Case { float inputDb; float outputDb; double expectedGain; };
    // The expected gain is 10^(dB / 20): -18 dB gives 10^-0.9 = 0.125893.
    const Case cases[] = { { 0.0f, 0.0f, 1.0 }, { -18.0f, 0.0f, 0.125893 }, { 0.0f, -6.0f, 0.501187 } };

    for (const auto& c : cases)
    {
        Echo echo;
        echo.host.set ("echovol", 0.0f);
        echo.host.set ("revvol", 0.0f);
        echo.host.set ("input", c.inputDb);
        echo.host.set ("output", c.outputDb);
        echo.host.prepare (48000.0, 512);
        const auto in = jx::test::makeSine (2, 4096, 1000.0, 0.25f, 48000.0);
        const auto out = echo.run (in);
        for (int i = 0; i < 4096; ++i)
            ASSERT_NEAR (out.getSample (0, i), c.expectedGain * in.getSample (0, i), 1.0e-5) << i;
    }
}

TEST (EchoProcessor, PowerOffPassesTheInputBitExactAndFreezesTheLoop)
{
    Echo echo;
    echo.run (jx::test::makeSine (2, 48000, 440.0, 0.3f, 48000.0));
    echo.host.set ("power", 0.0f);
    // 4096 samples last about 85 ms, well past the fade's 1440, so the position read next is taken
    // after the loop has stopped.
    echo.run (juce::AudioBuffer<float> (2, 4096));   // the 30 ms fade

    const double frozen = echo.processor.getEngine().tapePosition();
    const auto in = jx::test::makeSine (2, 8192, 300.0, 0.5f, 48000.0);
    const auto out = echo.run (in);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i));
    EXPECT_EQ (echo.processor.getEngine().tapePosition(), frozen);
    EXPECT_EQ (echo.processor.meterSat.load(), 0.0f);
    EXPECT_EQ (echo.processor.meterSpring.load(), 0.0f);
    EXPECT_EQ (echo.processor.meterIn.load(), echo.processor.meterOut.load());
}

TEST (EchoProcessor, AMonoBusHearsTheLeftRepeatOfItsOwnProgram)
{
    Echo mono (1);
    Echo stereo (2);
    auto in = jx::test::makeSine (1, 24000, 500.0, 0.3f, 48000.0);
    juce::AudioBuffer<float> both (2, 24000);
    // Both stereo inputs carry the mono programme, so the left outputs can be compared for exact
    // equality.
    both.copyFrom (0, 0, in, 0, 0, 24000);
    both.copyFrom (1, 0, in, 0, 0, 24000);

    const auto a = mono.run (in);
    const auto b = stereo.run (both);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (EchoProcessor, MetersFollowTheTapeAndRestWhenOff)
{
    Echo echo;
    echo.host.set ("rate", 0.0f);
    echo.host.prepare (48000.0, 512);
    echo.run (jx::test::makeSine (2, 4800, 440.0, 0.3f, 48000.0));
    EXPECT_NEAR (echo.processor.meterIps.load(), 1.6f, 0.01f);
    EXPECT_NEAR (echo.processor.meterMotor.load(), 0.0f, 0.001f);
    EXPECT_NEAR (echo.processor.meterGain.load(), 0.35f / 0.72f, 0.001f);
    EXPECT_NEAR (echo.processor.meterGhost.load(), -50.0f, 0.01f);
    EXPECT_GT (echo.processor.meterSat.load(), 0.0f);
}

TEST (EchoProcessor, TheInputTrimGlidesOver30MsAndTheOutputTrimOver50Ms)
{
    struct Case { const char* id; int rampSamples; };
    for (const auto& c : { Case { "input", 1440 }, Case { "output", 2400 } })
    {
        Echo echo;
        echo.host.set ("echovol", 0.0f);
        echo.host.set ("revvol", 0.0f);
        echo.host.prepare (48000.0, 512);
        // One silent block at the old trim first, so the change below happens during play.
        echo.run (juce::AudioBuffer<float> (2, 512));

        echo.host.set (c.id, -12.0f);
        juce::AudioBuffer<float> ones (2, 4096);
        // With a constant 0.5 at the input, each output sample shows the gain directly.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 0.5f, 4096);
        const auto out = echo.run (ones);

        const float target = 0.5f * juce::Decibels::decibelsToGain (-12.0f);
        // For the input trim the target is about 0.1256: sample 720 must still be above 0.1756,
        // which rules out a jump, and sample 1439, the last of the 30 ms, must already be there.
        EXPECT_GT (out.getSample (0, c.rampSamples / 2), target + 0.05f) << c.id << " still on its way";
        EXPECT_NEAR (out.getSample (0, c.rampSamples - 1), target, 1.0e-5f) << c.id;
        EXPECT_NEAR (out.getSample (0, 4095), target, 1.0e-5f) << c.id;
    }
}
