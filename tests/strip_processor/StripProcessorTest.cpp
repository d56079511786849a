#include "StripTestRig.h"

#include <random>

namespace jx::test
{
namespace
{
juce::AudioBuffer<float> noise (int numChannels, int numSamples, float amplitude, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, d (random));
    return buffer;
}

juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source)
{
    juce::AudioBuffer<float> copy;
    copy.makeCopyOf (source);
    return copy;
}

// ---------------------------------------------------------------------------------------------
// The latency is the preamp's plus the compressor slot's, and it never moves: not with the
// engines, not with the slots switched in or out. With every slot out the strip only delays.

TEST (StripProcessor, LatencyHoldsAcrossEnginesAndSlotSwitches)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        StripRig rig;
        rig.prepare (rate, 256);
        const int latency = rig.processor.getLatencySamples();
        EXPECT_EQ (latency, rig.processor.preampSlot().latency() + rig.processor.compressorSlot().latency()) << rate;
        EXPECT_GT (latency, 0) << rate;

        auto signal = noise (2, 256, 0.1f);
        const std::pair<const char*, float> changes[] = { { "compmodel", 1 }, { "compmodel", 2 }, { "compmodel", 3 },
                                                          { "eqmodel", 1 },   { "compin", 0 },    { "prein", 0 },
                                                          { "eqin", 0 },      { "quality", 0 },   { "compmodel", 0 } };
        for (const auto& [id, value] : changes)
        {
            rig.set (id, value);
            for (int b = 0; b < 4; ++b)
                rig.run (signal, 256);
            EXPECT_EQ (rig.processor.getLatencySamples(), latency) << rate << " after " << id;
        }

        rig.prepare (rate, 1024);
        EXPECT_EQ (rig.processor.getLatencySamples(), latency) << rate << " prepared again";
    }
}

TEST (StripProcessor, WithEverySlotOutAnImpulseComesOutAtTheLatency)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        StripRig rig;
        rig.switchSlotsOut();
        rig.prepare (rate, 512);
        const int latency = rig.processor.getLatencySamples();

        juce::AudioBuffer<float> buffer (2, 4096);
        buffer.clear();
        buffer.setSample (0, 100, 0.5f);
        buffer.setSample (1, 100, -0.25f);
        rig.run (buffer, 512);

        EXPECT_FLOAT_EQ (buffer.getSample (0, 100 + latency), 0.5f) << rate;
        EXPECT_FLOAT_EQ (buffer.getSample (1, 100 + latency), -0.25f) << rate;
        EXPECT_NEAR (buffer.getMagnitude (0, 0, 4096), 0.5f, 1e-6f) << rate;
    }
}

// ---------------------------------------------------------------------------------------------

TEST (StripProcessor, PowerOffPassesTheInputBitForBitAfterItsFade)
{
    StripRig rig;
    rig.prepare (48000.0, 480);
    auto warm = noise (2, 4800, 0.3f, 1);
    rig.run (warm, 480);

    rig.set ("power", 0.0f);
    auto fading = noise (2, 1920, 0.3f, 2);   // 40 ms: the 30 ms fade has run out
    rig.run (fading, 480);

    const auto input = noise (2, 4800, 0.3f, 3);
    auto output = copyOf (input);
    rig.run (output, 480);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " at " << i;

    EXPECT_EQ (rig.processor.meterIn.load(), rig.processor.meterOut.load());
    EXPECT_EQ (rig.processor.meterGr.load(), 0.0f);
    EXPECT_GT (rig.processor.getLatencySamples(), 0);
}

TEST (StripProcessor, DryMixWithDeltaOnIsSilent)
{
    StripRig rig;
    rig.set ("mix", 0.0f);
    rig.set ("delta", 1.0f);
    rig.set ("preout", 12.0f);
    rig.set ("compmakeup", 6.0f);
    rig.set ("pregain", 30.0f);
    rig.prepare (48000.0, 512);

    auto buffer = noise (2, 48000, 0.5f);
    rig.run (buffer, 512);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (buffer.getMagnitude (ch, 2400, 48000 - 2400), 0.0f) << ch;
}

// A chain 30 dB louder than its input: the correction moves at 6 dB per second from 0 dB and stops
// at -18 dB.
TEST (StripProcessor, MatchBypassSlewsSixDbPerSecondAndStopsAtEighteen)
{
    StripRig rig;
    rig.switchSlotsOut();
    rig.set ("preout", 24.0f);
    rig.set ("compmakeup", 6.0f);
    rig.set ("autogain", 1.0f);
    rig.prepare (48000.0, 480);

    const auto check = [&rig] (double seconds, float expectedDb, float tolerance)
    {
        EXPECT_NEAR (rig.processor.meterAutogain.load(), expectedDb, tolerance) << "at " << seconds << " s";
    };

    long long t = 0;
    const auto play = [&] (double seconds)
    {
        const int n = (int) std::lround (seconds * 48000.0);
        auto buffer = sine (2, n, 220.0, 0.01f, 48000.0, t);
        t += n;
        rig.run (buffer, 480);
        return buffer;
    };

    play (0.01);
    check (0.01, -0.06f, 0.001f);
    play (0.99);
    check (1.0, -6.0f, 0.01f);
    play (1.0);
    check (2.0, -12.0f, 0.01f);
    play (1.5);
    check (3.5, -18.0f, 1e-5f);
    const auto settled = play (1.0);
    check (4.5, -18.0f, 1e-5f);
    // +30 dB of gain stages, -18 dB of correction: 12 dB over the input.
    EXPECT_NEAR (rmsDb (settled, 0, 0, settled.getNumSamples()), juce::Decibels::gainToDecibels (0.01f / std::sqrt (2.0f)) + 12.0f,
                 0.05f);
}

// The EQ slot switched out still has the tilt after it.
TEST (StripProcessor, TiltActsWithTheEqSlotOut)
{
    const auto levelOf = [] (double hz, float tiltDb)
    {
        StripRig rig;
        rig.switchSlotsOut();
        rig.set ("tilt", tiltDb);
        rig.prepare (48000.0, 512);
        auto buffer = sine (2, 24000, hz, 0.1f);
        rig.run (buffer, 512);
        return rmsDb (buffer, 0, 12000, 12000) - rmsDb (sine (2, 24000, hz, 0.1f), 0, 12000, 12000);
    };

    EXPECT_NEAR (levelOf (12000.0, 3.0f), 3.0f, 0.5f);
    EXPECT_NEAR (levelOf (40.0, 3.0f), -3.0f, 0.5f);
    EXPECT_NEAR (levelOf (12000.0, 0.0f), 0.0f, 1e-3f);
}

TEST (StripProcessor, MonoBusNeverWritesTheSecondChannel)
{
    StripRig rig;
    rig.set ("swaplr", 1.0f);
    rig.set ("mono", 1.0f);
    rig.set ("muteright", 1.0f);
    rig.set ("chphase", 1.0f);
    rig.prepare (48000.0, 512, 1);

    auto buffer = noise (2, 4096, 0.2f);
    buffer.clear (1, 0, 4096);
    for (int i = 0; i < 4096; ++i)
        buffer.setSample (1, i, 7.0f);
    rig.run (buffer, 512);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (buffer.getSample (1, i), 7.0f) << i;
    EXPECT_GT (buffer.getRMSLevel (0, 2048, 2048), 0.001f);
}

// Broken samples from upstream do not leave the chain broken.
TEST (StripProcessor, RecoversFromSamplesThatAreNotNumbers)
{
    StripRig rig, reference;
    for (auto* r : { &rig, &reference })
    {
        r->set ("compmodel", 2.0f);
        r->set ("clipin", 1.0f);
        r->prepare (48000.0, 512);
    }

    auto broken = noise (2, 2048, 0.2f);
    broken.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    broken.setSample (1, 700, std::numeric_limits<float>::infinity());
    broken.setSample (0, 1500, -std::numeric_limits<float>::infinity());
    rig.run (broken, 512);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_TRUE (std::isfinite (broken.getSample (ch, i))) << ch << " at " << i;

    auto a = sine (2, 96000, 440.0, 0.3f);
    auto b = copyOf (a);
    rig.run (a, 512);
    reference.run (b, 512);
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (std::isfinite (a.getRMSLevel (ch, 0, 96000)));
        EXPECT_NEAR (rmsDb (a, ch, 48000, 48000), rmsDb (b, ch, 48000, 48000), 0.5f) << ch;
    }
}

// ---------------------------------------------------------------------------------------------
// An order change on a steady sine in long blocks. The output is the aligned dry signal alone from
// the moment the fade reaches it until the new order's own samples leave the chain (the block
// boundary plus the latency); then the new order fades back in. Nothing steps on the way: no
// sample moves further than the dry signal or either order's steady output does.

float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
{
    float step = 0.0f;
    for (int i = juce::jmax (1, start); i < end; ++i)
        step = juce::jmax (step, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
    return step;
}

TEST (StripProcessor, OrderChangeInLongBlocksNeverSteps)
{
    const auto makeRig = [] (float eqpos)
    {
        auto rig = std::make_unique<StripRig>();
        rig->set ("prein", 0.0f);
        rig->set ("bleed", 0.0f);
        rig->set ("vzb1gain", 12.0f);
        rig->set ("vzb1freq", 60.0f);
        rig->set ("compmodel", 3.0f);
        rig->set ("vcathresh", -40.0f);
        rig->set ("vcaratio", 10.0f);
        rig->set ("eqpos", eqpos);
        rig->prepare (48000.0, 2048);
        return rig;
    };

    const int block = 2048;
    const int settled = block * 24;
    const auto steadyStepOf = [&] (float eqpos)
    {
        auto rig = makeRig (eqpos);
        auto out = sine (2, settled, 60.0, 0.1f);
        rig->run (out, block);
        return largestStep (out, 0, block * 20, settled);
    };

    auto rig = makeRig (0.0f);
    const int latency = rig->processor.getLatencySamples();
    auto settle = sine (2, settled, 60.0, 0.1f);
    rig->run (settle, block);

    rig->set ("eqpos", 1.0f);
    const auto input = sine (2, block * 4, 60.0, 0.1f, 48000.0, settled);
    auto change = copyOf (input);
    rig->run (change, block);
    EXPECT_EQ (rig->processor.orderFade().currentOrder(), 1);
    EXPECT_TRUE (rig->processor.orderFade().isIdle());

    // 1440 samples (30 ms) fade to dry; dry alone until the new order's samples come through.
    for (int i = 1439; i < block + latency; ++i)
        ASSERT_EQ (change.getSample (0, i), sine (1, 1, 60.0, 0.1f, 48000.0, settled + i - latency).getSample (0, 0))
            << "sample " << i;
    EXPECT_NE (change.getSample (0, block + latency), sine (1, 1, 60.0, 0.1f, 48000.0, settled + block).getSample (0, 0));

    const float dryStep = largestStep (input, 0, 0, input.getNumSamples());
    const float bound = juce::jmax (dryStep, steadyStepOf (0.0f), steadyStepOf (1.0f));
    EXPECT_LE (largestStep (change, 0, 0, change.getNumSamples()), 1.05f * bound);
}

// A host block longer than the prepared one runs in prepared-size slices, every sample processed.
TEST (StripProcessor, OversizedBlockRunsAsSlices)
{
    StripRig sliced, whole;
    for (auto* r : { &sliced, &whole })
    {
        r->set ("compmodel", 2.0f);
        r->prepare (48000.0, 512);
    }

    const auto input = noise (2, 8192, 0.3f);
    auto a = copyOf (input);
    auto b = copyOf (input);
    sliced.run (a, 512);
    whole.run (b, 2048);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8192; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " at " << i;
    EXPECT_GT (b.getRMSLevel (0, 4096, 4096), 0.01f);
}

// The slots hear the internal rail as the previous block left it, so a sagging rail reaches them
// in block-sized steps; held still (no sag), the output does not depend on the block size.
TEST (StripProcessor, BlockSizeMattersOnlyThroughTheRail)
{
    const auto render = [] (float sag, int block)
    {
        StripRig rig;
        rig.set ("sag", sag);
        rig.prepare (48000.0, block);
        auto buffer = sine (2, 24000, 997.0, 0.1f);
        rig.run (buffer, block);
        return buffer;
    };
    const auto difference = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = juce::jmax (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
        return largest / a.getMagnitude (0, a.getNumSamples());
    };

    const float held = difference (render (0.0f, 512), render (0.0f, 17));
    const float sagging = difference (render (1.0f, 512), render (1.0f, 17));
    EXPECT_LT (held, 1.0e-5f);
    EXPECT_LT (sagging, 1.0e-3f);
}

// ---------------------------------------------------------------------------------------------

TEST (StripProcessor, StateCarriesSchemaVersionOneAfterEveryRestore)
{
    StripRig rig;
    auto& state = rig.processor.getParameterTree().state;
    EXPECT_EQ ((int) state[StateProcessor::schemaVersionProperty], 1);

    rig.set ("pregain", 33.0f);
    juce::MemoryBlock block;
    rig.processor.getStateInformation (block);

    // A block from another version, and one without the property.
    for (const juce::var& stored : { juce::var (7), juce::var() })
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        if (stored.isVoid())
            xml->removeAttribute (StateProcessor::schemaVersionProperty.toString());
        else
            xml->setAttribute (StateProcessor::schemaVersionProperty.toString(), (int) stored);
        juce::MemoryBlock edited;
        juce::AudioProcessor::copyXmlToBinary (*xml, edited);

        StripRig other;
        other.processor.setStateInformation (edited.getData(), (int) edited.getSize());
        const auto& restored = other.processor.getParameterTree().state;
        EXPECT_EQ ((int) restored[StateProcessor::schemaVersionProperty], 1);
        EXPECT_EQ (restored[StateProcessor::pluginNameProperty].toString(), "JX Strip");
        EXPECT_NEAR (other.get ("pregain"), 33.0f, 1e-4f);
    }
}

// The probe's thread takes the host's rate from what the audio thread prepared at, through an
// atomic of its own, never from the processor's unguarded rate.
TEST (StripProcessor, ProbeMeasuresAtTheRateOfTheLastPrepare)
{
    StripRig rig;
    EXPECT_EQ (rig.processor.probeSampleRate(), 48000.0);
    for (const double rate : { 96000.0, 44100.0 })
    {
        rig.prepare (rate, 256);
        EXPECT_EQ (rig.processor.probeSampleRate(), rate);
    }
}

TEST (StripProcessor, ChassisDrawScalesWithTheSlotsIdleDraws)
{
    // The strip's own idle draw is the PRE slot's, the VZ engine's and the optical engine's.
    EXPECT_FLOAT_EQ (strip::preStageDraw().idleDraw + strip::eqStageDraw (0).idleDraw + strip::compStageDraw (0).idleDraw,
                     1.25f);
    EXPECT_FLOAT_EQ (strip::compStageDraw (1).levelDraw, 0.60f);
    EXPECT_FLOAT_EQ (strip::compStageDraw (7).idleDraw, strip::compStageDraw (0).idleDraw);
    EXPECT_FLOAT_EQ (strip::eqStageDraw (4).levelDraw, strip::eqStageDraw (1).levelDraw);
}
} // namespace
} // namespace jx::test
