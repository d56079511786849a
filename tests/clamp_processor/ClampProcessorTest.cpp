/*
 * Drives the whole compressor the way a host would and compares what comes out with what went in,
 * from latency and dry alignment to fades, the supply rail and state restore. The usual course is
 * to set parameters, prepare, then play signals. Sines made by run() follow on from one another
 * because the harness counts the samples played; a buffer handed straight to process() is not
 * counted, so a test that needs the count kept must add to it.
 */
#include "ClampTestHarness.h"
#include "shell/chassis/ChassisSegment.h"

#include <thread>

namespace jx::test
{
namespace
{
int slotLatencySum (const clamp::ClampProcessor& p)
{
    int sum = 0;
    for (int k = 0; k < clamp::numSlots; ++k)
        sum += p.getChain().slot (k).latency();
    return sum;
}

// Puts 0.5 at sample 0 of each channel and silence after it, so the position of the output peak is
// the delay in samples.
juce::AudioBuffer<float> impulse (int numChannels, int numSamples)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    buffer.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.setSample (ch, 0, 0.5f);
    return buffer;
}

// Finds the sample with the largest magnitude; among equals the first wins, so a silent channel
// gives 0.
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    const auto* x = buffer.getReadPointer (channel);
    return (int) (std::max_element (x, x + buffer.getNumSamples(), [] (float a, float b) { return std::abs (a) < std::abs (b); }) - x);
}

// Channel and sample counts come from a, so b must be at least as large. Two samples match when
// neither is below the other, with no tolerance.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) < b.getSample (ch, i) || b.getSample (ch, i) < a.getSample (ch, i))
                return false;
    return true;
}
} // namespace

//==============================================================================
class ClampLatency : public ::testing::TestWithParam<double> {};

TEST_P (ClampLatency, IsTheSumOfTheSlotsWhateverTheEnginesAndSwitches)
{
    ClampHarness h;
    h.set ("mix", 0.0f);   // the output is the latency-aligned dry signal alone
    ASSERT_TRUE (h.prepare (GetParam(), 512));

    const int latency = h.processor.getLatencySamples();
    EXPECT_EQ (latency, slotLatencySum (h.processor));
    EXPECT_GT (latency, 0);

    struct Setting { int a, b, c; bool in; };
    for (const auto& s : { Setting { 0, 1, 2, true }, Setting { 3, 3, 3, false }, Setting { 1, 2, 0, true } })
    {
        h.set ("c1model", (float) s.a);
        h.set ("c2model", (float) s.b);
        h.set ("c3model", (float) s.c);
        for (const auto* id : { "c1in", "c2in", "c3in" })
            h.set (id, s.in ? 1.0f : 0.0f);
        // Silence gives the new settings time to take hold and carries the previous impulse out of
        // the delay, so the next peak is not an old one.
        h.run (0.2, 0.0f);

        EXPECT_EQ (h.processor.getLatencySamples(), latency);
        EXPECT_EQ (slotLatencySum (h.processor), latency);

        auto buffer = impulse (2, latency + 512);
        h.process (buffer);
        EXPECT_EQ (peakIndex (buffer, 0), latency);
        EXPECT_FLOAT_EQ (buffer.getSample (1, latency), 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, ClampLatency, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (ClampProcessor, WithEverySlotOutTheChainIsADelayOfItsLatency)
{
    ClampHarness h;
    // c3in starts off and needs no switching. Bleed goes to 0 as well, because crosstalk would add
    // to the output even with the slots out.
    h.set ("c1in", 0.0f);
    h.set ("c2in", 0.0f);
    h.set ("bleed", 0.0f);
    ASSERT_TRUE (h.prepare (48000.0, 512));

    const int latency = h.processor.getLatencySamples();
    auto buffer = impulse (2, latency + 512);
    h.process (buffer);
    EXPECT_EQ (peakIndex (buffer, 0), latency);
    EXPECT_NEAR (buffer.getSample (0, latency), 0.5f, 1e-6f);
}

TEST (ClampProcessor, UntilPreparedEveryBlockPassesUntouched)
{
    clamp::ClampProcessor processor;
    auto buffer = makeSine (2, 1024, 440.0, 0.5f, 48000.0);
    const auto input = copyOf (buffer);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (sameSamples (buffer, input));
}

TEST (ClampProcessor, MixZeroPlaysTheAlignedDryAndDeltaThenCancelsIt)
{
    for (const bool delta : { false, true })
    {
        ClampHarness h;
        h.set ("mix", 0.0f);
        h.set ("delta", delta ? 1.0f : 0.0f);
        h.set ("c1drive", 6.0f);   // the faders are part of the wet path only
        ASSERT_TRUE (h.prepare (48000.0, 480));

        const int latency = h.processor.getLatencySamples();
        // Noise does not repeat the way a sine does, so a dry signal off by even one sample fails
        // the exact comparison below.
        auto input = makeNoise (2, 9600, 0.3f, 7);
        auto buffer = copyOf (input);
        h.process (buffer);

        // Starts at latency because earlier outputs have no matching input: output i must equal
        // input i - latency. With delta on, a mix that is all dry differs from the dry by nothing,
        // so exactly 0 is left.
        for (int i = latency; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (1, i), delta ? 0.0f : input.getSample (1, i - latency)) << i;
    }
}

//==============================================================================
TEST (ClampProcessor, PowerOffReachesTheUntouchedInputIn30msWithRestingMeters)
{
    ClampHarness h;
    ASSERT_TRUE (h.prepare (48000.0, 480));
    h.run (0.5, 0.5f);
    ASSERT_GT (h.processor.slotGrDb[0].load(), 0.5f) << "slot A compresses before power goes off";

    h.set ("power", 0.0f);
    // 0.03 s at 48 kHz is 1440 samples, three blocks of 480, and by the next block the fade must
    // be over.
    h.run (0.03, 0.5f);   // the fade
    const float railBefore = h.processor.internalRail.load();

    auto buffer = makeSine (2, 4800, 1000.0, 0.5f, 48000.0, h.played);
    const auto input = copyOf (buffer);
    h.process (buffer);

    // Equality at the same index means the raw input comes through with no delay, unlike the
    // latency-aligned dry that mix 0 gives.
    EXPECT_TRUE (sameSamples (buffer, input));
    EXPECT_EQ (h.processor.meterIn.load(), -70.0f);
    // The output meter keeps working with power off: amplitude 0.5 reads about -6.02 dB, while the
    // input meter rests at -70.
    EXPECT_NEAR (h.processor.meterOut.load(), juce::Decibels::gainToDecibels (0.5f), 0.01f);
    EXPECT_EQ (h.processor.meterAutogain.load(), 0.0f);
    for (const auto& gr : h.processor.slotGrDb)
        EXPECT_EQ (gr.load(), 0.0f);
    EXPECT_EQ (h.processor.internalRail.load(), railBefore) << "the rail keeps its last value";
}

TEST (ClampProcessor, MatchBypassHoldsItsCorrectionThroughSilenceAndOffRampsBackIn50ms)
{
    // Both instances get the same settings and input and differ in autogain alone, so a difference
    // between their outputs comes from the correction.
    ClampHarness matched, plain;
    for (auto* h : { &matched, &plain })
    {
        h->set ("c1makeup", 12.0f);   // the chain plays louder than its input
        h->set ("c2in", 0.0f);
        ASSERT_TRUE (h->prepare (48000.0, 480));
    }
    matched.set ("autogain", 1.0f);

    const auto runBoth = [&] (double seconds, float amplitude)
    {
        matched.run (seconds, amplitude);
        return plain.run (seconds, amplitude);
    };

    runBoth (6.0, 0.1f);
    const float correction = matched.processor.meterAutogain.load();
    EXPECT_LT (correction, -3.0f);
    EXPECT_GE (correction, -18.0f);

    // Silence freezes the loudness estimate: the correction stays where the music left it.
    runBoth (3.0, 0.0f);
    EXPECT_NEAR (matched.processor.meterAutogain.load(), correction, 1.0f);

    runBoth (0.5, 0.1f);
    matched.set ("autogain", 0.0f);
    // 10 ms is one block of 480 samples, and after it the meter must already read 0; the audio
    // gets the remaining 40 ms to follow.
    runBoth (0.01, 0.1f);
    EXPECT_EQ (matched.processor.meterAutogain.load(), 0.0f);

    // 50 ms after the switch the two instances play the same samples.
    runBoth (0.04, 0.1f);
    // One sine, copied, feeds both. process() leaves the counts alone, so they are advanced by
    // hand.
    auto a = makeSine (2, 4800, 1000.0, 0.1f, 48000.0, matched.played);
    auto b = copyOf (a);
    matched.played += 4800;
    plain.played += 4800;
    matched.process (a);
    plain.process (b);
    EXPECT_TRUE (sameSamples (a, b));
}

//==============================================================================
TEST (ClampProcessor, OrderChangeOnASteadySineWithLargeBlocksDoesNotStep)
{
    ClampHarness h;
    // Orders that sound different: slot A's makeup feeds slot B's opto in A-B-C, the output in C-B-A.
    h.set ("c1fetthresh", -40.0f);
    h.set ("c1fetratio", 20.0f);
    h.set ("c1makeup", 12.0f);
    h.set ("c2optopeakreduction", 80.0f);
    h.set ("c3in", 1.0f);
    ASSERT_TRUE (h.prepare (48000.0, 4096));

    const float amplitude = 0.25f;
    const double frequency = 200.0;
    h.run (2.0, amplitude, frequency);
    const auto settledOld = h.run (0.5, amplitude, frequency);

    h.set ("order", 5.0f);
    const auto change = h.run (0.5, amplitude, frequency);
    EXPECT_EQ (h.processor.getOrderFade().currentOrder(), 5);
    EXPECT_TRUE (h.processor.getOrderFade().isIdle());
    const auto settledNew = h.run (2.0, amplitude, frequency);

    const auto oldRms = rms (settledOld.getReadPointer (0), settledOld.getNumSamples());
    const auto newRms = rms (settledNew.getReadPointer (0), settledNew.getNumSamples());
    // Guards the step check: between two orders of equal level, even an abrupt switch might pass.
    ASSERT_GT (std::abs (juce::Decibels::gainToDecibels (newRms / oldRms)), 2.0) << "the orders sound alike";

    // The yardstick is the largest step either settled order makes, or the input sine's own slope
    // if that is larger: 0.25 * 2 pi * 200 / 48000 is about 0.0065, so the limit is never below
    // about 0.0098.
    const float steady = std::max ({ largestStep (settledOld, 0), largestStep (settledNew, 0),
                                     amplitude * (float) (2.0 * juce::MathConstants<double>::pi * frequency / 48000.0) });
    EXPECT_LT (largestStep (change, 0), 1.5f * steady);
}

TEST (ClampProcessor, SupplyStagesFollowTheRunningOrder)
{
    ClampHarness h;
    h.set ("c1model", 2.0f);   // FET
    h.set ("c2model", 0.0f);   // Opto
    h.set ("c3model", 1.0f);   // Mu
    h.set ("order", 4.0f);     // C-A-B
    ASSERT_TRUE (h.prepare (48000.0, 512));
    h.run (0.05, 0.3f);

    const auto& stages = h.processor.getChain().supplySag().stages;
    // Indexed by place in the running order, not by slot: C-A-B puts C's Mu (1) first, then A's
    // FET (2), then B's Opto (0).
    const std::array<int, 3> engineAtPosition { 1, 2, 0 };
    for (std::size_t p = 0; p < 3; ++p)
    {
        EXPECT_FLOAT_EQ (stages[p].idleDraw, clamp::engineDraw (engineAtPosition[p]).idle) << p;
        EXPECT_FLOAT_EQ (stages[p].levelDraw, clamp::engineDraw (engineAtPosition[p]).level) << p;
        EXPECT_TRUE (stages[p].active);
    }
}

TEST (ClampProcessor, BleedAboveOneActsAsOneAndZeroKeepsTheChannelsApart)
{
    const auto leftOnly = [] (float bleed)
    {
        ClampHarness h;
        h.set ("bleed", bleed);
        // Sag is up in all three runs, so the rail shows whether bleed lets it act.
        h.set ("sag", 4.0f);
        h.prepare (48000.0, 512);
        auto buffer = makeSine (2, 48000, 5000.0, 0.3f, 48000.0);
        buffer.clear (1, 0, buffer.getNumSamples());
        h.process (buffer);
        return std::pair { copyOf (buffer), h.processor.internalRail.load() };
    };

    const auto [one, railAtOne] = leftOnly (1.0f);
    const auto [four, railAtFour] = leftOnly (4.0f);
    EXPECT_TRUE (sameSamples (one, four));
    EXPECT_EQ (railAtOne, railAtFour);
    EXPECT_LT (railAtOne, 1.0f);
    EXPECT_GT (rms (one.getReadPointer (1), one.getNumSamples()), 1e-4);

    const auto [none, railAtZero] = leftOnly (0.0f);
    EXPECT_EQ (rms (none.getReadPointer (1), none.getNumSamples()), 0.0);
    EXPECT_EQ (railAtZero, 1.0f) << "no crosstalk, no sag";
}

TEST (ClampProcessor, MonoBusRunsEverySlotOnTheLeftChannel)
{
    ClampHarness h;
    h.set ("c3in", 1.0f);
    ASSERT_TRUE (h.prepare (48000.0, 512, 1));
    const auto out = h.run (0.5, 0.5f, 1000.0, 1);

    EXPECT_TRUE (allFinite (out));
    EXPECT_EQ (h.processor.getLatencySamples(), slotLatencySum (h.processor));
    EXPECT_GT (h.processor.slotGrDb[0].load(), 0.5f);
    // Index 2 is the third slot; a level above -80 dB shows that the signal got as far as its
    // input.
    EXPECT_GT (h.processor.slotInputDb[2].load(), -80.0f);
}

// The rack hears the load of all three engines, whether a slot is switched in or not.
TEST (ClampProcessor, TheSupplyDeclarationCountsEverySlotsEngine)
{
    ChassisSegment rack;
    ASSERT_NE (rack.createOrOpen (2), ChassisSegment::Outcome::failed);

    // expected is the sum of the three engines' loads times draw. Engine 1 loads 0.5, so three of
    // them give 1.5; the last case gives 2 * (0.4 + 0.3 + 0.3) = 2.
    struct Case { float a, b, c; float draw; float expected; };
    for (const auto& k : { Case { 2, 0, 3, 1.0f, 0.3f + 0.3f + 0.4f },   // c3in is off at first
                           Case { 1, 1, 1, 1.0f, 1.5f },
                           Case { 3, 0, 0, 2.0f, 2.0f * (0.4f + 0.3f + 0.3f) } })
    {
        ClampHarness h;
        h.set ("chassis", 2.0f);
        h.set ("draw", k.draw);
        h.set ("c1model", k.a);
        h.set ("c3model", k.c);
        h.processor.getParameterTree().getParameterAsValue ("c2model") = k.b;
        ASSERT_TRUE (h.prepare (48000.0, 512));
        h.run (0.05, 0.1f);

        const int index = h.processor.getChassisClient().getSlotIndex();
        ASSERT_GE (index, 0);
        EXPECT_NEAR (rack.slot (index).draw, k.expected, 1e-5f);
    }
}

//==============================================================================
TEST (ClampProcessor, RestoringStateWaitsForTheAudioCallbackToFinish)
{
    ClampHarness h;
    h.prepare (48000.0, 512);
    h.set ("bleed", 2.0f);
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    h.set ("bleed", 0.0f);

    std::atomic<bool> restored { false };
    // Declared outside the locked scope so that join() comes after the release; joining under the
    // lock would wait for a thread that itself waits for the lock.
    std::thread restorer;
    {
        // A block in progress holds the callback lock.
        const juce::ScopedLock block (h.processor.getCallbackLock());
        // A second thread is needed because JUCE's CriticalSection can be re-entered by the thread
        // that holds it.
        restorer = std::thread ([&] {
            h.processor.setStateInformation (state.getData(), (int) state.getSize());
            restored = true;
        });
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        EXPECT_FALSE (restored.load()) << "the tree was replaced in the middle of a block";
        EXPECT_EQ (h.host.get ("bleed"), 0.0f);
    }
    restorer.join();
    EXPECT_TRUE (restored.load());
    EXPECT_EQ (h.host.get ("bleed"), 2.0f);
}
} // namespace jx::test
