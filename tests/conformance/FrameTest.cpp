#include "ConformanceTest.h"

#include "shell/chassis/ChassisSegment.h"

namespace jx::test
{
namespace
{
/** The first sample where two buffers differ in any bit, as "channel sample"; empty when none. */
std::string firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (! juce::exactlyEqual (a.getSample (ch, i), b.getSample (ch, i)))
                return "channel " + std::to_string (ch) + " sample " + std::to_string (i) + ": "
                       + std::to_string (a.getSample (ch, i)) + " vs " + std::to_string (b.getSample (ch, i));

    return {};
}

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    float largest = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return largest;
}

/** How far the power fade's share of the processed signal strays from the expected ramp over the
    fade: at each sample where processed and dry differ clearly (by more than `clear`), the share
    is (output - dry) / (processed - dry). Returns the worst stray and where it is. */
std::pair<double, int> worstRampError (const juce::AudioBuffer<float>& dry, const juce::AudioBuffer<float>& output,
                                       const juce::AudioBuffer<float>& processed, int from, int fadeLength,
                                       bool fadingIn, float clear)
{
    std::pair<double, int> worst { 0.0, -1 };

    for (int i = from; i < fadeLength; ++i)
    {
        const double progress = (i + 1.0) / fadeLength;
        const double expected = fadingIn ? progress : 1.0 - progress;

        for (int ch = 0; ch < dry.getNumChannels(); ++ch)
        {
            const double difference = processed.getSample (ch, i) - dry.getSample (ch, i);

            if (std::abs (difference) < clear)
                continue;

            const double share = (output.getSample (ch, i) - dry.getSample (ch, i)) / difference;

            if (std::abs (share - expected) > worst.first)
                worst = { std::abs (share - expected), i };
        }
    }

    return worst;
}
} // namespace

class FrameTest : public UnitFrameTest {};

TEST_P (FrameTest, PowerOffFromTheStartPassesTheFirstBlockUntouchedAndPublishesIt)
{
    // The frame the unit publishes into, as the rack opens it.
    ChassisSegment rack;
    ASSERT_NE (rack.createOrOpen (1), ChassisSegment::Outcome::failed);
    ASSERT_TRUE (rack.isValid());

    PluginInstance instance { plugin() };
    instance.host.set ("power", 0.0f);
    ASSERT_TRUE (instance.host.prepare (48000.0, 512));

    const auto input = makeSine (2, 512, 1000.0, 0.7f, 48000.0);
    auto output = copyOf (input);
    instance.host.processBlock (output);

    EXPECT_EQ (firstDifference (output, input), "");

    auto& unit = *instance.unit();
    EXPECT_NEAR (unit.meterOut.load(), 20.0f * std::log10 (0.7f), 0.05f);
    if (spec().inputMeterRestsWhileOff)
        EXPECT_EQ (unit.meterIn.load(), -70.0f);
    else
        EXPECT_EQ (unit.meterIn.load(), unit.meterOut.load());

    const int slotIndex = unit.getChassisClient().getSlotIndex();
    ASSERT_GE (slotIndex, 0) << "the unit never joined the frame";

    const auto& slot = rack.slot (slotIndex);
    ASSERT_GE (slot.lastRingEntry, 0) << "the bypassed block was not published";

    const auto& entry = slot.ring[slot.lastRingEntry];
    ASSERT_EQ (entry.count, 512u);

    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (entry.left[i], input.getSample (0, i)) << i;
        ASSERT_EQ (entry.right[i], input.getSample (1, i)) << i;
    }
}

TEST_P (FrameTest, PowerFadesToTheDryInputThenBypassesBitExactAndFadesBack)
{
    constexpr double rate = 48000.0;
    constexpr int fade = 1440;   // 30 ms
    constexpr int stretch = 4800;

    // One instance is switched off and on again; the reference stays on and plays what the
    // switched one's engines make of the same input.
    PluginInstance toggled { plugin() }, reference { plugin() };
    for (const auto& [id, value] : spec().audibleSettings)
    {
        toggled.host.set (id, value);
        reference.host.set (id, value);
    }
    ASSERT_TRUE (toggled.host.prepare (rate, 64));
    ASSERT_TRUE (reference.host.prepare (rate, 64));

    struct Stretch
    {
        juce::AudioBuffer<float> input, output, processed;
    };

    int position = 0;
    const auto run = [&] (int numSamples)
    {
        Stretch s { makeSine (2, numSamples, 440.0, 0.5f, rate, position), {}, {} };
        s.output = copyOf (s.input);
        s.processed = copyOf (s.input);
        toggled.host.process (s.output);
        reference.host.process (s.processed);
        position += numSamples;
        return s;
    };

    const auto lead = run (24000);
    const float change = largestDifference (lead.processed, lead.input, 12000, 24000);
    ASSERT_GT (change, 0.01f) << "the unit leaves the tone as it is, so there is no fade to see";
    const float clear = 0.1f * change;

    toggled.host.set ("power", 0.0f);
    const auto off = run (stretch);

    const auto [fadeOutError, fadeOutAt] = worstRampError (off.input, off.output, off.processed, 0, fade, false, clear);
    EXPECT_LT (fadeOutError, 0.01) << "the fade to the dry input strays at sample " << fadeOutAt;
    EXPECT_EQ (firstDifference (off.output, off.input, fade), "") << "not bypassed after the fade";

    const auto& unit = *toggled.unit();
    if (spec().inputMeterRestsWhileOff)
        EXPECT_EQ (unit.meterIn.load(), -70.0f);
    else
        EXPECT_EQ (unit.meterIn.load(), unit.meterOut.load());
    EXPECT_EQ (unit.meterGr.load(), 0.0f);

    toggled.host.set ("power", 1.0f);
    const auto on = run (stretch);

    // The engines resume with what they held when they stopped, so at first they may play
    // something else than the reference (at most about twice as far from the dry input): the
    // first samples carry a sliver of it. Five milliseconds on they play what the reference
    // plays, and the fade must still be on its way up.
    EXPECT_LT (largestDifference (on.output, on.input, 0, 16), 16.0f / fade * 2.0f * change) << "no fade back";

    // A unit whose memory stands still while it is off (a tape loop) resumes with what it held,
    // and plays something else than the reference for as long as it remembers.
    if (! spec().resumesWhereItStopped)
    {
        const auto [fadeInError, fadeInAt] = worstRampError (on.input, on.output, on.processed, 240, fade, true, clear);
        EXPECT_LT (fadeInError, 0.05) << "the fade back strays at sample " << fadeInAt;
    }

    EXPECT_GT (largestDifference (on.output, on.input, fade, stretch), 0.5f * change) << "not processing again";
}

TEST_P (FrameTest, DeltaLeavesSilenceWhenTheEnginesLeaveAQuietSignalAsItIs)
{
    if (spec().find ("delta") == nullptr)
        GTEST_SKIP() << plugin().name << " has no delta monitor";

    // 1 kHz, above the low corners where an output stage may turn the phase a little; -40 dBFS.
    constexpr double rate = 48000.0;
    const auto input = makeSine (2, 48000, 1000.0, 0.01f, rate);
    const double inputDb = rmsDb (input.getReadPointer (0, 24000), 24000);

    // The level of the settled second half, against the input's.
    const auto settledLevel = [&] (bool deltaOn)
    {
        PluginInstance instance { plugin() };

        for (const auto& [id, value] : spec().quietSettings)
            instance.host.set (id, value);

        if (spec().find ("mix") != nullptr)
            instance.host.set ("mix", 100.0f);

        instance.host.set ("delta", deltaOn ? 1.0f : 0.0f);
        instance.host.prepare (rate, 256);

        auto output = copyOf (input);
        instance.host.process (output);
        EXPECT_TRUE (allFinite (output));

        return std::max (rmsDb (output.getReadPointer (0, 24000), 24000), rmsDb (output.getReadPointer (1, 24000), 24000))
               - inputDb;
    };

    EXPECT_NEAR (settledLevel (false), 0.0, 1.0) << "the quiet settings change the level";
    EXPECT_LT (settledLevel (true), -35.0) << "the delta does not null against the latency-aligned input";
}

TEST_P (FrameTest, LongBlocksAreSlicedLikeBlocksOfThePreparedSize)
{
    constexpr int prepared = 256, hostBlock = 896;   // 3.5 prepared blocks
    PluginInstance whole { plugin() }, sliced { plugin() };
    for (const auto& [id, value] : spec().audibleSettings)
    {
        whole.host.set (id, value);
        sliced.host.set (id, value);
    }
    ASSERT_TRUE (whole.host.prepare (48000.0, prepared));
    ASSERT_TRUE (sliced.host.prepare (48000.0, prepared));

    const auto input = makeNoise (2, 8 * hostBlock, 0.5f, 7);
    auto a = copyOf (input);
    auto b = copyOf (input);

    for (int start = 0; start < input.getNumSamples(); start += hostBlock)
    {
        juce::AudioBuffer<float> longBlock (a.getArrayOfWritePointers(), 2, start, hostBlock);
        whole.host.processBlock (longBlock);

        juce::AudioBuffer<float> sameAudio (b.getArrayOfWritePointers(), 2, start, hostBlock);
        sliced.host.process (sameAudio);
    }

    ASSERT_TRUE (allFinite (a));
    EXPECT_EQ (firstDifference (a, b), "");
    EXPECT_GT (largestDifference (a, input, 0, input.getNumSamples()), 0.0f) << "nothing was processed";
}

JX_INSTANTIATE_FOR_EVERY_PLUGIN (FrameTest);
} // namespace jx::test
