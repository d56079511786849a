/*
 * Drives the whole FET processor through the harness and judges it by its audio, meters, latency
 * and saved state. Most tests follow one path: set parameters, prepare, run a generated signal in
 * place, then compare the result with a copy, or a level, taken beforehand. Many measure just the
 * later part of the output, so that start-up and settling do not count. Some demand exact
 * equality, where the signal has to pass untouched or two runs have to agree; the others allow a
 * stated tolerance.
 */
#include "FetTestHarness.h"

#include <optional>

using namespace jx::fet;

namespace jx::test
{
namespace
{
// Largest jump between neighbouring samples in [from, to), used as a measure of clicks. The jump
// into sample `from` counts too, except at index 0, which has no predecessor.
float largestStep (const float* samples, int from, int to)
{
    float step = 0.0f;

    for (int i = juce::jmax (1, from); i < to; ++i)
        step = std::max (step, std::abs (samples[i] - samples[i - 1]));

    return step;
}
} // namespace

//==============================================================================
struct LatencyCase
{
    double rate;
    // Expected oversampling factor: 2 at 44.1 and 48 kHz, 1 at 88.2 and 96 kHz.
    int factor;
};

class FetLatency : public ::testing::TestWithParam<LatencyCase> {};

TEST_P (FetLatency, IsTheOversamplersLatency)
{
    const auto [rate, factor] = GetParam();
    FetHarness harness;
    harness.set ("coloron", 0.0f);
    harness.prepare (rate, 512);

    // Stays 0 at factor 1, where no oversampling filter adds delay.
    int expected = 0;

    if (factor == 2)
    {
        // The second argument is an exponent, so 1 stands for one stage of 2x. The last flag
        // leaves the latency fractional, hence the rounding below. Filter type and flags have to
        // match the processor's oversampler, or the two latencies part.
        juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, false);
        reference.initProcessing (512);
        expected = juce::roundToInt (reference.getLatencyInSamples());
        EXPECT_GT (expected, 0);
    }

    EXPECT_EQ (harness.processor.getOversamplingFactor(), factor);
    EXPECT_EQ (harness.processor.getLatencySamples(), expected);

    // The delay a click actually takes through the plug-in is the reported one.
    juce::AudioBuffer<float> click (2, 2048);
    click.clear();
    click.setSample (0, 100, 0.01f);
    click.setSample (1, 100, 0.01f);
    harness.process (click);

    int peak = 0;

    for (int i = 0; i < click.getNumSamples(); ++i)
        if (std::abs (click.getSample (0, i)) > std::abs (click.getSample (0, peak)))
            peak = i;

    // The filter's true delay may fall between two samples, so the peak may land one sample to
    // either side.
    EXPECT_NEAR (peak - 100, expected, 1);
}

INSTANTIATE_TEST_SUITE_P (Rates, FetLatency,
                          ::testing::Values (LatencyCase { 44100.0, 2 }, LatencyCase { 48000.0, 2 },
                                             LatencyCase { 88200.0, 1 }, LatencyCase { 96000.0, 1 }));

//==============================================================================
struct QuietCase
{
    const char* label;
    float model;
    float coloron;
};

class FetDelta : public ::testing::TestWithParam<QuietCase> {};

// The delta output is what the processor changed. With a quiet tone and the threshold at 0 dB that
// should be almost nothing, but only if the dry path is delayed by exactly the latency of the wet
// one.
TEST_P (FetDelta, NullsAgainstTheAlignedInputWhenNothingCompresses)
{
    const auto& c = GetParam();
    FetHarness harness;
    harness.set ("model", c.model);
    harness.set ("coloron", c.coloron);
    harness.set ("thresh", 0.0f);
    harness.set ("delta", 1.0f);
    harness.prepare (48000.0, 256);

    auto buffer = makeSine (2, 48000, 200.0, 0.01f, 48000.0);
    // Taken before processing, which overwrites the buffer. Amplitude 0.01 is about -43 dB RMS, so
    // the residue has to stay below about -103 dB.
    const double inputDb = rmsDb (buffer.getReadPointer (0), 48000);
    harness.process (buffer);

    EXPECT_LT (harness.processor.meterGr.load(), 0.01f);
    // The second half only, after the processor has had half a second to settle.
    EXPECT_LT (rmsDb (buffer.getReadPointer (0, 24000), 24000) - inputDb, -60.0);
    EXPECT_LT (rmsDb (buffer.getReadPointer (1, 24000), 24000) - inputDb, -60.0);
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores
// and has to be unique.
INSTANTIATE_TEST_SUITE_P (Quiet, FetDelta,
                          ::testing::Values (QuietCase { "fet76", 0.0f, 0.0f }, QuietCase { "precision", 3.0f, 1.0f }),
                          [] (const ::testing::TestParamInfo<QuietCase>& test) { return std::string (test.param.label); });

//==============================================================================
TEST (FetPower, OffFadesOverThirtyMillisecondsThenBypasses)
{
    FetHarness harness;
    harness.prepare (48000.0, 64);

    auto lead = makeSine (2, 24000, 440.0, 0.5f, 48000.0);
    harness.process (lead);
    // Makes sure the compressor is at work, so that output and input differ when the fade begins.
    EXPECT_GT (harness.processor.meterGr.load(), 1.0f);

    harness.set ("power", 0.0f);
    const int fade = 1440;   // 30 ms
    // Starting at sample 24000 continues the lead-in tone without a phase jump.
    const auto input = makeSine (2, 4800, 440.0, 0.5f, 48000.0, 24000);
    auto output = copyOf (input);

    // Each block is a 64-sample view into the output, and 4800 is a multiple of 64, so the last
    // view ends exactly at the end of the buffer.
    for (int start = 0; start < output.getNumSamples(); start += 64)
    {
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 64);
        harness.processBlock (block);

        // The fade ends inside the block that starts at 1408. The first block wholly past it
        // starts at 1472, and from there on both meters have to agree exactly.
        if (start > fade)
        {
            EXPECT_EQ (harness.processor.meterIn.load(), harness.processor.meterOut.load()) << start;
        }
    }

    // The fade has barely begun at sample 10, so the processed signal still has to be audible; an
    // instant switch would fail here.
    EXPECT_GT (std::abs (output.getSample (0, 10) - input.getSample (0, 10)), 1.0e-3f);

    // From sample 1440 on the output equals the input at the same index, so the bypass adds
    // neither gain nor delay.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = fade; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;

    EXPECT_EQ (harness.processor.meterGr.load(), 0.0f);
}

TEST (FetPower, OffFromTheStartPassesTheFirstBlockUntouched)
{
    FetHarness harness;
    // Set before prepare, so there is no earlier sound to fade from and the bypass holds from
    // sample 0.
    harness.set ("power", 0.0f);
    harness.prepare (48000.0, 512);

    const auto input = makeSine (2, 512, 1000.0, 0.7f, 48000.0);
    auto output = copyOf (input);
    harness.processBlock (output);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));

    EXPECT_EQ (harness.processor.meterIn.load(), harness.processor.meterOut.load());
    // The input meter shows the peak, not the RMS: 20 * log10 (0.7) = -3.1 dB.
    EXPECT_NEAR (harness.processor.meterIn.load(), 20.0f * std::log10 (0.7f), 0.05f);
}

//==============================================================================
TEST (FetModelAutomation, SwitchingModelsMidSignalDoesNotClick)
{
    FetHarness harness;
    harness.set ("r20", 1.0f);     // deep compression in every model
    harness.set ("ratio", 10.0f);
    harness.prepare (48000.0, 128);

    const int segment = 12000;    // 250 ms per model
    const int models[] = { 0, 1, 2, 3, 0, 2, 1, 3 };
    std::vector<float> out;
    float steadyStep = 0.0f;

    for (int s = 0; s < (int) std::size (models); ++s)
    {
        harness.set ("model", (float) models[s]);
        // The offset keeps the sine's phase running across segments, so a jump at a boundary can
        // come only from the processor.
        auto buffer = makeSine (2, segment, 100.0, 0.5f, 48000.0, s * segment);
        harness.process (buffer);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + segment);

        // The settled end of each segment sets the scale of an ordinary sample-to-sample step.
        const auto end = (int) out.size();
        // The last third is 4000 samples, or about eight periods at 100 Hz, enough to include the
        // steepest part of the wave.
        steadyStep = std::max (steadyStep, largestStep (out.data(), end - segment / 3, end));
    }

    ASSERT_GT (steadyStep, 0.0f);
    // Skips the first segment, where the processor starts from rest, but still includes the step
    // across the first model switch.
    const float worst = largestStep (out.data(), segment, (int) out.size());
    EXPECT_LT (worst, 1.5f * steadyStep) << "steady " << steadyStep;
}

//==============================================================================
TEST (FetState, RoundTripRestoresEveryParameter)
{
    FetHarness source;
    auto& tree = source.processor.getParameterTree();

    for (auto* parameter : source.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        // Any value other than the default, on the parameter's own grid.
        const float normalised = parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f;
        // Going to the plain value and back snaps to the parameter's interval, so the saved value
        // can be restored without rounding to a neighbour. "Mix" defaults to full travel and goes
        // to 0; "input" defaults to 0.5 and goes to its maximum.
        parameter->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)));
    }

    // Not a parameter but a property on the state tree, which has to survive the round trip as
    // well.
    tree.state.setProperty ("abSlots", "{\"a\":1}", nullptr);

    juce::MemoryBlock block;
    source.processor.getStateInformation (block);

    FetHarness restored;
    restored.processor.setStateInformation (block.getData(), (int) block.getSize());

    for (auto* parameter : source.processor.getParameters())
    {
        // The cast needs no check here, as the first loop has tested the same parameters.
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (restored.get (id), source.get (id)) << id;
    }

    EXPECT_EQ (restored.processor.getParameterTree().state["abSlots"].toString(), "{\"a\":1}");
}

//==============================================================================
TEST (FetLongBlocks, AreProcessedLikeTheSameAudioInPreparedBlocks)
{
    FetHarness whole, sliced;
    whole.prepare (48000.0, 64);
    sliced.prepare (48000.0, 64);

    const auto input = makeNoise (2, 1000, 0.5f, 7);
    auto a = copyOf (input);
    auto b = copyOf (input);

    whole.processBlock (a);   // 1000 samples against 64 announced
    // The harness cuts the same audio into fifteen blocks of 64 and one of 40.
    sliced.process (b);

    // NaN never equals itself, so without this check a NaN in both outputs would show up as a
    // puzzling mismatch.
    ASSERT_TRUE (allFinite (a));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;

    // Shows that the compressor was active; two untouched signals would match as well.
    EXPECT_GT (whole.processor.meterGr.load(), 0.0f);
}

TEST (FetLongBlocks, OutputDoesNotDependOnTheHostBlockSize)
{
    const auto input = makeNoise (2, 12000, 0.4f, 11);
    std::optional<juce::AudioBuffer<float>> reference;

    // The first size supplies the reference for the others. With 17, the 12000 samples end in a
    // partial block of 15.
    for (const int blockSize : { 512, 1, 17, 4096 })
    {
        SCOPED_TRACE (blockSize);
        FetHarness harness;
        harness.set ("unit", 3.0f);
        harness.set ("pair", 0.4f);
        harness.prepare (48000.0, blockSize);

        auto output = copyOf (input);
        harness.process (output);

        if (! reference)
        {
            reference = output;
            continue;
        }

        // Each size is also the prepared size, so the runs may round differently; the tolerance
        // allows for that.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (ch, i), reference->getSample (ch, i), 1.0e-6f) << ch << " " << i;
    }
}

//==============================================================================
TEST (FetBadInput, NonFiniteAndHugeSamplesNeverLeaveNonFiniteOutput)
{
    FetHarness harness;
    // Match Bypass follows the signal's level, so a NaN or infinity that got into its measurement
    // could stay there long after the bad block.
    harness.set ("autogain", 2.0f);
    harness.prepare (48000.0, 256);

    auto bad = makeSine (2, 256, 1000.0, 0.5f, 48000.0);
    // Besides NaN and the infinities: two finite values whose squares overflow a float, and a
    // denormal.
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -3.0e38f, 1.0e-42f };

    for (int i = 0; i < 256; i += 5)
        for (int ch = 0; ch < 2; ++ch)
            bad.setSample (ch, i, poison[(size_t) ((i / 5 + ch) % (int) std::size (poison))]);

    harness.processBlock (bad);
    EXPECT_TRUE (allFinite (bad));

    // The engines are not poisoned: ordinary audio afterwards comes out ordinary.
    auto after = makeSine (2, 48000, 1000.0, 0.5f, 48000.0);
    harness.process (after);
    EXPECT_TRUE (allFinite (after));
    // The clean tone goes in at about -9 dB RMS. Above -30 dB at the end means that it really
    // comes through, since silence would be finite too.
    EXPECT_GT (rmsDb (after.getReadPointer (0, 40000), 8000), -30.0);
    EXPECT_TRUE (std::isfinite (harness.processor.meterGr.load()));
    EXPECT_TRUE (std::isfinite (harness.processor.meterAutogain.load()));
}

//==============================================================================
TEST (FetAutogain, MatchBypassSettlesToTheInputLevelAtSixDecibelsPerSecond)
{
    FetHarness harness;
    harness.set ("autogain", 2.0f);
    harness.set ("r20", 1.0f);
    harness.prepare (48000.0, 512);

    constexpr float amplitude = 0.05f;
    const double blockSeconds = 512.0 / 48000.0;
    // One block lasts 10.67 ms, so 6 dB per second allows a change of 0.064 dB per block.
    const double limit = 6.0 * blockSeconds;
    const double inputDb = 20.0 * std::log10 (amplitude / std::sqrt (2.0));
    // Shared by both runs: `block` keeps the tone's phase continuous and lets the first-block
    // exemption apply just once.
    int block = 0, blocksAtTheLimit = 0;
    float previous = 0.0f;

    // Runs `seconds` of tone; returns the output level of the last block.
    auto run = [&] (double seconds)
    {
        // Declared outside the loop so that the last block is still there to be measured after it.
        juce::AudioBuffer<float> buffer;

        for (const int end = block + (int) (seconds / blockSeconds); block < end; ++block)
        {
            buffer = makeSine (2, 512, 1000.0, amplitude, 48000.0, block * 512);
            harness.processBlock (buffer);
            const float correction = harness.processor.meterAutogain.load();

            if (block > 0)   // the first measured block takes its target at once
            {
                // The small margin covers float rounding in the meter value.
                EXPECT_LE (std::abs (correction - previous), limit + 1.0e-4) << block;
                // Counts the blocks in which the correction moves at practically full speed.
                blocksAtTheLimit += std::abs (correction - previous) > 0.95 * limit ? 1 : 0;
            }

            previous = correction;
        }

        return rmsDb (buffer.getReadPointer (0), 512);
    };

    // Compressing: the makeup brings the level back up to the dry input's.
    EXPECT_NEAR (run (12.0), inputDb, 0.5);
    EXPECT_GT (harness.processor.meterAutogain.load(), 3.0f);

    // A sudden 18 dB more level out of the compressor is taken back at 6 dB per second.
    harness.set ("r20", 0.0f);
    harness.set ("r4", 0.0f);
    harness.set ("input", 18.0f);
    EXPECT_NEAR (run (14.0), inputDb, 0.5);
    EXPECT_LT (harness.processor.meterAutogain.load(), -15.0f);
    // Going from above +3 to below -15 dB at 0.064 dB per block takes at least 281 blocks. The
    // limit alone would also hold for a much slower correction; this count rules that out.
    EXPECT_GT (blocksAtTheLimit, 100);
}

TEST (FetAutogain, IsSuspendedWhileListeningToTheSideChain)
{
    FetHarness harness;
    harness.set ("autogain", 1.0f);
    harness.prepare (48000.0, 512);

    auto buffer = makeSine (2, 48000, 1000.0, 0.5f, 48000.0);
    harness.process (buffer);
    // Needed for the check below to mean anything: the correction has to be non-zero before it is
    // suspended.
    EXPECT_NE (harness.processor.meterAutogain.load(), 0.0f);

    harness.set ("sclisten", 1.0f);
    auto more = makeSine (2, 4800, 1000.0, 0.5f, 48000.0, 48000);
    harness.process (more);
    EXPECT_EQ (harness.processor.meterAutogain.load(), 0.0f);
}

//==============================================================================
class FetSideChainListen : public ::testing::TestWithParam<int> {};

// Runs once per model index. A side-chain signal that is really a rectified or smoothed control
// voltage would show up here as a large mean.
TEST_P (FetSideChainListen, PlaysAudioNotAConstant)
{
    FetHarness harness;
    harness.set ("model", (float) GetParam());
    harness.set ("sclisten", 1.0f);
    harness.prepare (48000.0, 512);

    auto buffer = makeSine (2, 24000, 200.0, 0.3f, 48000.0);
    const double inputDb = rmsDb (buffer.getReadPointer (0), 24000);
    harness.process (buffer);

    // 12000 samples hold exactly 50 periods of 200 Hz, so an undistorted tone averages to zero.
    const auto* tail = buffer.getReadPointer (0, 12000);
    double mean = 0.0;

    for (int i = 0; i < 12000; ++i)
        mean += tail[i];

    mean /= 12000.0;
    const double level = rms (tail, 12000);
    EXPECT_GT (20.0 * std::log10 (level), inputDb - 20.0);
    // For a constant, the mean's magnitude equals the RMS level, a ratio of 1; audio has to stay
    // under 0.05.
    EXPECT_LT (std::abs (mean), 0.05 * level);
}

INSTANTIATE_TEST_SUITE_P (Models, FetSideChainListen, ::testing::Values (0, 1, 2, 3));

//==============================================================================
TEST (FetMono, ProcessesTheOnlyChannel)
{
    FetHarness harness;
    harness.prepare (48000.0, 256, 1);
    EXPECT_EQ (harness.processor.getTotalNumOutputChannels(), 1);

    auto buffer = makeSine (1, 24000, 440.0, 0.5f, 48000.0);
    const double inputDb = rmsDb (buffer.getReadPointer (0), 24000);
    harness.process (buffer);

    EXPECT_TRUE (allFinite (buffer));
    EXPECT_GT (harness.processor.meterGr.load(), 1.0f);
    EXPECT_LT (rmsDb (buffer.getReadPointer (0, 12000), 12000), inputDb - 0.5);

    // The right engine is neither run nor linked to the left one.
    EXPECT_LT (harness.processor.engine (0).activeCircuit().gainReductionDb(), -1.0);
    EXPECT_NEAR (harness.processor.engine (1).activeCircuit().gainReductionDb(), 0.0, 1.0e-9);
}

TEST (FetUnits, ChannelsOfAStereoPairDifferEvenWithoutDrift)
{
    FetHarness harness;
    harness.set ("unit", 4.0f);
    // Without the link each channel follows its own detector, so a difference between the two
    // units is not evened out. Both channels get the same sine, so any difference comes from the
    // processor.
    harness.set ("link", 0.0f);
    harness.prepare (48000.0, 256);

    auto buffer = makeSine (2, 24000, 440.0, 0.5f, 48000.0);
    harness.process (buffer);

    float difference = 0.0f;

    for (int i = 12000; i < 24000; ++i)
        difference = std::max (difference, std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));

    EXPECT_GT (difference, 1.0e-5f);
}
} // namespace jx::test
