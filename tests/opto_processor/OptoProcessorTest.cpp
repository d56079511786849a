/*
 * Runs the whole processor through a test host and judges it by its output, reported latency,
 * meters and slot state. A typical case sets parameters, prepares, runs a signal and then reads
 * the meters left by the last processing. Parameters set before prepare() are in place before the
 * first sample. The last case goes through saved state instead of audio.
 */
#include "OptoTestHarness.h"

#include <cmath>

using namespace jx::opto;

namespace jx::test
{
namespace
{
double blockRmsDb (const juce::AudioBuffer<float>& buffer, int channel, int from, int count)
{
    return rmsDb (buffer.getReadPointer (channel, from), count);
}

// Index of the largest magnitude in the left channel. The strict comparison keeps the earliest of
// equal peaks, and a silent buffer gives 0.
int peakIndex (const juce::AudioBuffer<float>& buffer)
{
    int peak = 0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, peak)))
            peak = i;
    return peak;
}

//==============================================================================
struct RateCase
{
    double rate;
    // Power of two of the oversampling factor: 2 means four times, 0 means none.
    int exponent;
};

class OptoOversampling : public ::testing::TestWithParam<RateCase> {};

TEST_P (OptoOversampling, FactorAndLatencyFollowTheRateWithOrWithoutColour)
{
    const auto [rate, exponent] = GetParam();
    EXPECT_EQ (OptolithAudioProcessor::oversamplingExponent (rate), exponent);

    // An oversampler built here supplies the expected latency, so no number has to be written down
    // for each rate. The last two arguments ask for the highest quality and for a latency of whole
    // samples.
    juce::dsp::Oversampling<float> reference (2, (size_t) exponent,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    reference.initProcessing (512);
    const int expected = exponent == 0 ? 0 : juce::roundToInt (reference.getLatencyInSamples());

    for (const float colour : { 1.0f, 0.0f })
    {
        OptoHarness opto;
        opto.set ("coloron", colour);
        opto.set ("peakreduction", 0.0f);
        opto.prepare (rate, 512);
        EXPECT_EQ (opto.processor.getLatencySamples(), expected) << "colour " << colour;

        // A click comes out where the reported latency says.
        juce::AudioBuffer<float> click (2, 4096);
        click.clear();
        click.setSample (0, 100, 0.01f);
        click.setSample (1, 100, 0.01f);
        opto.host.process (click);
        // Two samples of slack, because the phase response of IIR filters spreads the click around
        // the nominal delay.
        EXPECT_NEAR (peakIndex (click) - 100, expected, 2) << "colour " << colour;
    }
}

// The inner rate comes to 176.4 or 192 kHz throughout: 44100 * 4, 88200 * 2 and 176400 * 1 agree.
INSTANTIATE_TEST_SUITE_P (Rates, OptoOversampling,
                          ::testing::Values (RateCase { 44100.0, 2 }, RateCase { 48000.0, 2 }, RateCase { 88200.0, 1 },
                                             RateCase { 96000.0, 1 }, RateCase { 176400.0, 0 }, RateCase { 192000.0, 0 }));

//==============================================================================
TEST (OptoProcessor, DarkCellRestsAtTheDividerLoss)
{
    for (const float peakReduction : { 50.0f, 0.0f })
    {
        OptoHarness opto;
        opto.set ("peakreduction", peakReduction);
        opto.prepare();
        // Two ways to a dark cell: silence with the peak reduction up, or a signal with the peak
        // reduction at 0. Both must leave the 0.23 dB loss and no more.
        opto.run (0.2, peakReduction > 0.0f ? 0.0f : 0.5f);
        EXPECT_NEAR (opto.processor.meterGr.load(), 0.23f, 0.005f) << peakReduction;
    }
}

TEST (OptoProcessor, CompressesLoudSignalsAndMetersTheCell)
{
    OptoHarness opto;
    opto.prepare();
    const auto out = opto.run (2.0, 0.9f);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (opto.processor.meterGr.load(), 3.0f);
    EXPECT_LE (opto.processor.meterGr.load(), 120.0f);
    // A sine with a peak of 0.9 has an RMS of about -3.9 dB, so the output must lie below -6.9 dB.
    // Measuring from sample 48000 leaves out the attack.
    EXPECT_LT (blockRmsDb (out, 0, 48000, 48000), 20.0 * std::log10 (0.9 / std::sqrt (2.0)) - 3.0);
    EXPECT_GT (opto.processor.meterTube.load(), 0.0f);
    EXPECT_GT (opto.processor.meterFlux.load(), 0.0f);
    EXPECT_GT (opto.processor.meterMemory.load(), 0.0f);
}

TEST (OptoProcessor, LimitKeepsTheCellLitHarder)
{
    float reduction[2] {};
    for (const int mode : { 0, 1 })
    {
        OptoHarness opto;
        opto.set ("mode", (float) mode);
        opto.set ("peakreduction", 90.0f);
        opto.prepare();
        opto.run (1.0, 0.9f);
        reduction[mode] = opto.processor.meterGr.load();
    }
    EXPECT_GT (reduction[1], reduction[0] + 1.0f);
}

TEST (OptoProcessor, PositiveTiltLowersWhatTheDetectorHearsOfTheLows)
{
    float reduction[2] {};
    const float tilts[] = { 0.0f, 12.0f };
    for (int i = 0; i < 2; ++i)
    {
        OptoHarness opto;
        opto.set ("tilt", tilts[i]);
        opto.prepare();
        // A tilt of +12 turns the lows down by up to 12 dB for the detector, so a 60 Hz tone must
        // cause at least 1 dB less reduction.
        opto.run (1.0, 0.5f, 2, 60.0);
        reduction[i] = opto.processor.meterGr.load();
    }
    EXPECT_LT (reduction[1], reduction[0] - 1.0f);
}

TEST (OptoProcessor, DualMonoLetsEachChannelCompressAlone)
{
    for (const int channelMode : { 0, 1 })
    {
        OptoHarness opto;
        opto.set ("channelmode", (float) channelMode);
        opto.set ("coloron", 0.0f);
        opto.prepare();

        // Loud left, quiet right.
        auto buffer = makeSine (2, 48000, 1000.0, 0.9f, 48000.0);
        // The right channel drops to a peak of 0.009, 40 dB under the left.
        buffer.applyGain (1, 0, buffer.getNumSamples(), 0.01f);
        const auto input = copyOf (buffer);
        opto.host.process (buffer);

        // Output against input for the right channel, over the second half of the run, when the
        // cell has settled. A change of -0.23 dB is just the loss of a dark cell.
        const double rightChange = blockRmsDb (buffer, 1, 24000, 24000) - blockRmsDb (input, 1, 24000, 24000);
        if (channelMode == 0)
            EXPECT_LT (rightChange, -3.0) << "linked: the quiet channel follows the loud one";
        else
            EXPECT_NEAR (rightChange, -0.23, 0.3) << "dual mono: the quiet channel stays dark";
    }
}

TEST (OptoProcessor, PairDriftGivesTheRightCellThePartnersConstants)
{
    struct Case { int unit; float pair; int rightUnit; };
    const Case cases[] = { { 3, 0.0f, 3 }, { 3, 1.0f, 5 }, { 7, 1.0f, 1 }, { 8, 1.0f, 2 } };

    for (const auto& c : cases)
    {
        OptoHarness opto;
        opto.set ("channelmode", 1.0f);
        opto.set ("unit", (float) c.unit);
        opto.set ("pair", c.pair);
        opto.prepare();

        const auto expected = optoUnitConstants (c.rightUnit);
        // Read straight after prepare() with no audio run: the slot that is not heard must be set
        // up too.
        for (int s = 0; s < 2; ++s)
        {
            const auto& right = opto.slots()[s].model.cellR.constants;
            EXPECT_EQ (right.generationGain, expected.generationGain) << c.unit << " slot " << s;
            EXPECT_EQ (right.shuntResistance, expected.shuntResistance) << c.unit << " slot " << s;
            EXPECT_EQ (opto.slots()[s].model.cellL.constants.shuntResistance, optoUnitConstants (c.unit).shuntResistance);
        }
    }
}

TEST (OptoProcessor, MonoRunsOnlyTheLeftCells)
{
    OptoHarness opto;
    opto.prepare (48000.0, 512, 1);
    const auto out = opto.run (0.5, 0.9f, 1);
    EXPECT_TRUE (allFinite (out));
    EXPECT_GT (opto.processor.meterGr.load(), 1.0f);

    const auto& slot = opto.slots()[opto.slots().getActiveSlot()];
    EXPECT_GT (slot.model.cellL.light, 0.0);
    // The right cell still has its starting state, no light and dark conductance, although the
    // signal was loud enough to light the left one.
    EXPECT_EQ (slot.model.cellR.light, 0.0);
    EXPECT_EQ (slot.model.cellR.conductanceA, slot.model.cellR.constants.darkConductance);
}

TEST (OptoProcessor, PowerOffFromTheStartPassesTheInputUntouched)
{
    OptoHarness opto;
    opto.set ("power", 0.0f);
    opto.prepare();
    // Noise does not repeat, so a delay of a single sample would show in the exact comparison.
    const auto input = makeNoise (2, 4096, 0.5f, 3);
    auto output = copyOf (input);
    opto.host.process (output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    EXPECT_EQ (opto.processor.meterIn.load(), opto.processor.meterOut.load());
    for (const auto* meter : { &opto.processor.meterGr, &opto.processor.meterAutogain, &opto.processor.meterTube,
                               &opto.processor.meterFlux, &opto.processor.meterMemory })
        EXPECT_EQ (meter->load(), 0.0f);
}

TEST (OptoProcessor, DeltaOfADryMixIsSilence)
{
    OptoHarness opto;
    opto.set ("mix", 0.0f);
    opto.set ("delta", 1.0f);
    opto.prepare();
    const auto out = opto.run (1.0, 0.5f);
    // Cancelling this far takes a dry path lined up to the sample with the one it is compared
    // with; the threshold leaves room for rounding.
    EXPECT_LT (blockRmsDb (out, 0, 24000, 24000), -100.0);
}

TEST (OptoProcessor, ColourOffSilencesTheColourMetersAndTheSupply)
{
    OptoHarness opto;
    opto.set ("coloron", 0.0f);
    // Set to full, so that the zero readings below come from the switch and not from a low amount.
    opto.set ("thd", 100.0f);
    opto.prepare();
    const int latency = opto.processor.getLatencySamples();
    opto.run (0.5, 0.9f);
    EXPECT_EQ (opto.processor.meterTube.load(), 0.0f);
    EXPECT_EQ (opto.processor.meterFlux.load(), 0.0f);
    EXPECT_GT (opto.processor.meterMemory.load(), 0.0f);
    EXPECT_EQ (opto.processor.getLatencySamples(), latency);
}

TEST (OptoProcessor, AutogainFollowsTheGainReduction)
{
    OptoHarness opto;
    opto.set ("autogain", 1.0f);
    opto.prepare();
    // Eight seconds give the correction time to build up before it is read.
    opto.run (8.0, 0.9f);
    const float correction = opto.processor.meterAutogain.load();
    EXPECT_GT (correction, 2.0f);
    EXPECT_LE (correction, 18.0f);

    opto.set ("autogain", 0.0f);
    opto.run (0.1, 0.9f);
    EXPECT_EQ (opto.processor.meterAutogain.load(), 0.0f);
}

TEST (OptoProcessor, ChannelModeMissingFromAStateLoadsAsLinked)
{
    // Saves a state from a separate processor and, on request, takes the channelmode entry out.
    // The peak reduction of 70 stays in, which lets the test tell a state with one entry missing
    // from a load that did nothing.
    auto stateWith = [] (float channelMode, bool dropChannelMode)
    {
        OptoHarness source;
        source.set ("channelmode", channelMode);
        source.set ("peakreduction", 70.0f);
        juce::MemoryBlock block;
        source.processor.getStateInformation (block);

        if (! dropChannelMode)
            return block;

        // The binary block wraps XML with one child per parameter, so it has to be unpacked,
        // edited and packed again.
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        for (auto* child : xml->getChildIterator())
            if (child->getStringAttribute ("id") == "channelmode")
            {
                // Removing a child changes the list being walked, so the loop must end here. The
                // true argument also deletes the element.
                xml->removeChildElement (child, true);
                break;
            }
        juce::MemoryBlock older;
        juce::AudioProcessor::copyXmlToBinary (*xml, older);
        return older;
    };

    for (const bool drop : { true, false })
    {
        OptoHarness target;
        // The target starts in dual mono, so a final 0 proves that the load set the default
        // instead of leaving the current value alone.
        target.set ("channelmode", 1.0f);
        const auto block = stateWith (1.0f, drop);
        target.processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (target.host.get ("channelmode"), drop ? 0.0f : 1.0f) << (drop ? "older block" : "current block");
        EXPECT_NEAR (target.host.get ("peakreduction"), 70.0f, 1.0e-4f);
    }
}
} // namespace
} // namespace jx::test
