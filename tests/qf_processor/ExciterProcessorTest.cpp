/*
 * Drives the whole exciter processor through a host harness and checks gains, oversampling, bypass
 * and meters. Controls are set by parameter id in the user's units, audio runs through in blocks,
 * and the meters are then read from the processor's atomics. Most tests set the controls after the
 * fixture has prepared the processor, so gain changes ramp and settled audio is judged late in the
 * buffer.
 */
#include "plugins/qf/processor/ExciterProcessor.h"
#include "plugins/qf/dsp/SidebandGain.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using namespace jx::qf;
using jx::test::ProcessorHarness;

namespace
{
/** An exciter driven the way a host drives it. */
struct Exciter
{
    // The harness holds on to the processor, so the processor has to be declared first and outlive
    // it.
    ExciterProcessor processor;
    ProcessorHarness host { processor };

    explicit Exciter (double rate = 48000.0, int block = 512, int channels = 2)
    {
        EXPECT_TRUE (host.prepare (rate, block, channels));
    }

    // Taking the buffer by value leaves the caller's input untouched, so it can be compared with
    // the output afterwards.
    juce::AudioBuffer<float> run (juce::AudioBuffer<float> audio)
    {
        host.process (audio);
        return audio;
    }
};

// Starting at from leaves out the ramps and the filter delay at the start of a run.
float peakOf (const juce::AudioBuffer<float>& b, int from)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, from, b.getNumSamples() - from));
    return peak;
}
} // namespace

TEST (ExciterProcessor, MatchIsComputedFromTheControlsAndShownAsItsTarget)
{
    struct Case { float input; float girth; float mix; float expectedDb; };
    // The parts add up in dB: 6 dB of input and 0.072 for the sideband at 20 % give -6.072. Full
    // girth alone counts as a power of 1.45, about -1.61 dB, and an input of -3 dB is raised again
    // by 3.
    const Case cases[] = {
        { 0.0f, 0.0f, 20.0f, -0.072f },
        { 6.0f, 0.0f, 20.0f, -6.072f },
        { 0.0f, 100.0f, 0.0f, (float) (-10.0 * std::log10 (1.45)) },
        { -3.0f, 0.0f, 0.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        Exciter qf;
        qf.host.set ("autogain", 1.0f);
        qf.host.set ("input", c.input);
        qf.host.set ("girth", c.girth);
        qf.host.set ("qfmix", c.mix);
        qf.run (jx::test::makeSine (2, 512, 1000.0, 0.1f, 48000.0));   // one block: the ramp has barely begun
        EXPECT_NEAR (qf.processor.meterAutogain.load(), c.expectedDb, 0.001) << c.input << " dB in";
    }

    // With Match off the readout stays at 0 even though the input gain is 6 dB.
    Exciter off;
    off.host.set ("input", 6.0f);
    off.run (jx::test::makeSine (2, 512, 1000.0, 0.1f, 48000.0));
    EXPECT_EQ (off.processor.meterAutogain.load(), 0.0f);
}

TEST (ExciterProcessor, MatchMovesTheOutputByItsGain)
{
    // Sideband and girth out, so only the gains act: +6 in, Match takes 6 back off.
    const auto input = jx::test::makeSine (2, 48000, 1000.0, 0.1f, 48000.0);
    Exciter qf;
    qf.host.set ("qfmix", 0.0f);
    qf.host.set ("input", 6.0f);
    qf.host.set ("autogain", 1.0f);
    const auto out = qf.run (input);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peakOf (out, 24000) / 0.1f), 0.0, 0.05);
}

TEST (ExciterProcessor, WithNoSidebandAndNoGirthTheInputOnlyPassesTheOversampler)
{
    const auto input = jx::test::makeNoise (2, 8192, 0.25f, 7);

    Exciter qf;
    qf.host.set ("qfmix", 0.0f);
    qf.host.set ("girth", 0.0f);
    qf.host.set ("input", 4.0f);
    qf.host.set ("output", -4.0f);
    qf.host.set ("unit", 6.0f);
    qf.host.set ("cal", 2.5f);
    // Settings before prepare: the gains start where they are, no ramp.
    ASSERT_TRUE (qf.host.prepare (48000.0, 512, 2));
    const auto out = qf.run (input);

    // The same oversampler on its own.
    jx::Oversampler reference;
    // The reference needs the same filter and block size as the processor at 48 kHz, because the
    // outputs are compared sample by sample.
    reference.prepare (2, 1, jx::OversamplingFilter::halfBandFir, 512);
    auto expected = input;
    for (int start = 0; start < expected.getNumSamples(); start += 512)
    {
        // The slice points into expected without copying, so the result lands in place. 8192
        // samples are exactly 16 blocks of 512, so no slice runs past the end.
        juce::AudioBuffer<float> slice (expected.getArrayOfWritePointers(), 2, start, 512);
        juce::dsp::AudioBlock<float> block (slice);
        reference.up (block);
        reference.down (block);
    }

    // Equal latency is what makes the comparison below valid; one sample of offset would make the
    // noise differ everywhere.
    ASSERT_EQ (qf.processor.getLatencySamples(), juce::roundToInt (reference.latency()));
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (out.getSample (ch, i) - expected.getSample (ch, i)));
    // The +4 and -4 dB gains cancel only up to float rounding, so a difference of up to 2e-5,
    // about -94 dB, is allowed.
    EXPECT_LT (largest, 2.0e-5f);
}

TEST (ExciterProcessor, OversamplesOnlyBelowEightyEightKilohertz)
{
    struct Case { double rate; int factor; bool latent; };
    // 88200 is the first rate listed that runs at its own speed. Without an oversampling filter
    // there is no latency to report.
    for (const auto& c : { Case { 44100.0, 2, true }, Case { 48000.0, 2, true }, Case { 88200.0, 1, false },
                           Case { 96000.0, 1, false } })
    {
        Exciter qf (c.rate);
        EXPECT_EQ (qf.processor.getOversamplingFactor(), c.factor) << c.rate;
        EXPECT_EQ (qf.processor.getLatencySamples() > 0, c.latent) << c.rate;
    }
}

TEST (ExciterProcessor, MetersReadTheChannelsInUse)
{
    // A mono layout leaves the right channel idle; its untouched energies must not pin the side
    // meter at 0 dB.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        Exciter qf (48000.0, 512, channels);
        qf.host.set ("girth", 60.0f);
        // The 5 kHz tone feeds the sideband and the 60 Hz tone feeds the girth band, so the side,
        // reduction and stress meters all have something to read.
        auto audio = jx::test::makeSine (channels, 24000, 5000.0, 0.3f, 48000.0);
        const auto bass = jx::test::makeSine (channels, 24000, 60.0, 0.3f, 48000.0);
        for (int ch = 0; ch < channels; ++ch)
            audio.addFrom (ch, 0, bass, ch, 0, 24000);
        qf.run (audio);

        const float side = qf.processor.meterSide.load();
        const double expected = 20.0 * std::log10 (sidebandGain (0.2));   // about the Mix level
        EXPECT_LT (side, -10.0f);
        // The default mix of 20 % lies at -28.4 dB, so readings from -40.4 to -16.4 pass. The
        // level depends on the signal, but an idle channel pulling the meter to 0 dB falls far
        // outside.
        EXPECT_NEAR (side, expected, 12.0);
        EXPECT_GT (qf.processor.meterGr.load(), 0.5f);
        EXPECT_GT (qf.processor.meterStress.load(), 0.0f);
        EXPECT_GT (qf.processor.meterIn.load(), -20.0f);
        EXPECT_EQ (qf.processor.supplyGain.load(), 1.0f) << "no chassis: full supply";
    }
}

TEST (ExciterProcessor, SilenceReadsTheFloors)
{
    Exciter qf;
    juce::AudioBuffer<float> silence (2, 24000);
    silence.clear();
    qf.run (silence);
    // Input and output rest at -70 dB, the side meter at -60.
    EXPECT_EQ (qf.processor.meterIn.load(), -70.0f);
    EXPECT_EQ (qf.processor.meterOut.load(), -70.0f);
    EXPECT_EQ (qf.processor.meterSide.load(), -60.0f);
}

TEST (ExciterProcessor, BypassedMetersRestAndInEqualsOut)
{
    Exciter qf;
    qf.host.set ("girth", 80.0f);
    qf.host.set ("autogain", 1.0f);
    auto loud = jx::test::makeSine (2, 9600, 80.0, 0.5f, 48000.0);
    qf.run (loud);
    // Without some reduction here, the zero expected after bypass would prove nothing.
    ASSERT_GT (qf.processor.meterGr.load(), 0.0f);
    const float match = qf.processor.meterAutogain.load();

    qf.host.set ("power", 0.0f);
    // The fade takes 1440 samples at 48 kHz, so 4800 leave it complete. The next block can then be
    // compared for exact equality.
    qf.run (jx::test::makeSine (2, 4800, 80.0, 0.5f, 48000.0));   // the 30 ms fade, and beyond

    const auto input = jx::test::makeSine (2, 512, 80.0, 0.5f, 48000.0);
    const auto out = qf.run (input);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i));

    EXPECT_EQ (qf.processor.meterSide.load(), -60.0f);
    EXPECT_EQ (qf.processor.meterGr.load(), 0.0f);
    EXPECT_EQ (qf.processor.meterStress.load(), 0.0f);
    EXPECT_EQ (qf.processor.meterIn.load(), qf.processor.meterOut.load());
    EXPECT_EQ (qf.processor.meterAutogain.load(), match) << "the Match readout keeps its value";
}

TEST (ExciterProcessor, ReportsHalfASecondOfTail)
{
    // Tail and name are available without prepare, so no harness is needed.
    ExciterProcessor processor;
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.5);
    EXPECT_EQ (processor.getName(), "JX QF");
}
