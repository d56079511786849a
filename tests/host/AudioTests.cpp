/*
 * Sends test sines through a loaded plug-in in blocks and judges the samples that come back: alike
 * at every block size, finite after broken input, at the expected level after parameter changes,
 * or identical to the input. The tolerances and expected levels come from row(), so one test body
 * serves plug-ins that behave differently. Rendering overwrites the buffer it is given, so
 * whatever is needed from the input has to be copied or measured first. Each combination of
 * settings loads its own instance, which keeps one run's state out of the next.
 */
#include "HostTestSupport.h"

#include <limits>

namespace jx::host::test
{
using AudioTest = DeliverableTest;

TEST_P (AudioTest, RendersAtEveryRateAndBlockSizeAlike)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto length = (int) (rate / 2);
        const auto input = makeSine (2, length, rate, 0.1f, 997.0);
        // Declared inside the rate loop, so the first block size, 512, sets a new reference for
        // each rate.
        std::optional<juce::AudioBuffer<float>> reference;

        for (const auto blockSize : { 512, 1, 17, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            auto instance = loadPrepared (2, rate, blockSize);
            ASSERT_NE (instance, nullptr);

            auto output = input;
            renderInBlocks (*instance, output, blockSize);

            // Has to come before the comparison: jmax keeps its first argument when the second is
            // NaN, so a NaN difference would go unnoticed below.
            ASSERT_TRUE (allFinite (output));
            // Only the second half is measured, which leaves latency and any fade-in out of the
            // level.
            EXPECT_GT (rms (output, length / 2, length / 2), 0.01) << "silent output";

            if (! reference)
            {
                reference = output;
                continue;
            }

            const auto peak = reference->getMagnitude (0, length);
            float largestDifference = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    largestDifference = juce::jmax (largestDifference, std::abs (output.getSample (ch, i) - reference->getSample (ch, i)));

            // The limit scales with the reference's peak over both channels: a tolerance of 0.001
            // at a peak of 0.1 allows a difference of 0.0001.
            EXPECT_LE (largestDifference, row().blockSizeTolerance * peak) << "output depends on the block size";
        }
    }
}

TEST_P (AudioTest, OutputStaysFiniteAfterBrokenInput)
{
    constexpr auto floatMax = std::numeric_limits<float>::max();
    const struct
    {
        const char* name;
        float value;
    } brokenSamples[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+infinity", std::numeric_limits<float>::infinity() },
        { "-infinity", -std::numeric_limits<float>::infinity() },
        { "largest float", floatMax },
        { "most negative float", -floatMax },
        { "1e30", 1.0e30f },
        { "+1000 (+60 dBFS)", 1000.0f },
    };

    // With blocks of 64 the burst covers samples 4000 to 4099, so it starts in the middle of a
    // block and touches three of them.
    constexpr int length = 48000, burstStart = 4000, burstLength = 100;

    for (const auto& broken : brokenSamples)
    {
        SCOPED_TRACE (broken.name);
        auto instance = loadPrepared (2, 48000.0, 64);
        ASSERT_NE (instance, nullptr);

        auto audio = makeSine (2, length, 48000.0, 0.1f);

        for (int i = burstStart; i < burstStart + burstLength; ++i)
            audio.setSample (i % 2, i, broken.value);

        renderInBlocks (*instance, audio, 64);

        // What passes through untouched carries the broken samples along; what follows must not.
        const auto checkedFrom = row().passesAudioThrough ? burstStart + burstLength : 0;
        // This buffer refers to the rendered samples without copying them; for a pass-through
        // plug-in it covers the 43900 samples from 4100 on.
        EXPECT_TRUE (allFinite (juce::AudioBuffer<float> (audio.getArrayOfWritePointers(), 2, checkedFrom, length - checkedFrom)));
        // The last quarter starts at sample 36000, which gives the plug-in about 0.66 s after the
        // burst to sound again.
        EXPECT_GT (rms (audio, length * 3 / 4, length / 4), 0.01) << "the plug-in did not recover";
    }
}

TEST_P (AudioTest, AutomationBetweenBlocksMovesTheOutput)
{
    if (row().automation.empty())
        GTEST_SKIP() << "no automation expectations for this deliverable";

    constexpr double rate = 48000.0;
    // segment must stay a multiple of blockSize (19200 = 75 * 256), or the callback's modulo test
    // would miss the step boundaries.
    constexpr int blockSize = 256, segment = 19200, settled = 9600;   // 0.4 s per step, last 0.2 s measured

    auto instance = loadPrepared (2, rate, blockSize);
    ASSERT_NE (instance, nullptr);

    const auto& steps = row().automation;
    auto audio = makeSine (2, segment * (int) steps.size(), rate, 0.03f);
    // Taken before rendering replaces the sine.
    const auto inputLevel = rms (audio, 0, segment);

    renderInBlocks (*instance, audio, blockSize, nullptr, [&] (int firstSample)
    {
        if (firstSample % segment == 0)
        {
            const auto& step = steps[(size_t) (firstSample / segment)];
            setParameter (*instance, step.id, step.value);
        }
    });

    ASSERT_TRUE (allFinite (audio));
    // The first step's settled half, samples 9600 to 19199.
    const auto baseline = rms (audio, segment - settled, settled);

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        SCOPED_TRACE (step.id + " = " + step.value);
        // Step 1, for example, is measured over samples 28800 to 38399.
        const auto level = rms (audio, (int) (i + 1) * segment - settled, settled);
        // Half the baseline level reads as -6.02 dB, which passes for an expected -6.
        EXPECT_NEAR (toDb (level / (step.relativeToInput ? inputLevel : baseline)), step.expectedDb, 0.25);
    }
}

TEST_P (AudioTest, PassThroughLeavesEverySampleAlone)
{
    if (! row().passesAudioThrough)
        GTEST_SKIP() << "this deliverable processes its audio";

    for (const auto channels : { 1, 2 })
    {
        for (const auto blockSize : { 1, 17, 512 })
        {
            SCOPED_TRACE ((channels == 1 ? "mono, blocks of " : "stereo, blocks of ") + juce::String (blockSize));
            auto instance = loadPrepared (channels, 48000.0, blockSize);
            ASSERT_NE (instance, nullptr);

            // Settings away from their defaults must not reach the audio either.
            for (const auto& entry : listParameters (*instance))
                if (entry.parameter != instance->getBypassParameter())
                    entry.parameter->setValueNotifyingHost (entry.parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);

            auto input = makeSine (channels, 9600, 48000.0, 0.5f, 997.0);
            // Full-scale peaks in both directions, above the 0.5 sine, show up clipping or
            // limiting that the sine alone might not reach.
            input.setSample (0, 100, 1.0f);
            input.setSample (0, 101, -1.0f);
            auto output = input;
            renderInBlocks (*instance, output, blockSize);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
    }
}

JX_INSTANTIATE_FOR_DELIVERABLES (AudioTest);
} // namespace jx::host::test
