/*
 * Checks which channel layouts a deliverable accepts and that audio really passes through the
 * accepted ones. The first test offers input and output pairs to a single instance and compares
 * each answer with a table. The second prepares a new instance for mono and then for stereo,
 * renders a sine and looks at every channel on its own.
 */
#include "HostTestSupport.h"

namespace jx::host::test
{
using LayoutTest = DeliverableTest;

TEST_P (LayoutTest, AcceptsEqualMonoOrStereoBusesOnly)
{
    using Set = juce::AudioChannelSet;

    const struct
    {
        const char* name;
        Set input, output;
        bool accepted;
        bool decidedByVst3Client = false;
    } layouts[] = {
        { "mono in, mono out",     Set::mono(),     Set::mono(),   true },
        { "stereo in, stereo out", Set::stereo(),   Set::stereo(), true },
        { "mono in, stereo out",   Set::mono(),     Set::stereo(), false },
        { "stereo in, mono out",   Set::stereo(),   Set::mono(),   false },
        // VST3 hosts may switch buses off at will; the framework's VST3 client always lets them.
        { "no input, stereo out",  Set::disabled(), Set::stereo(), false, true },
        { "5.1 in, 5.1 out",       Set::create5point1(), Set::create5point1(), false },
    };

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2) << "stereo by default";
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 2) << "stereo by default";

    for (const auto& layout : layouts)
    {
        // Skipped, not expected to pass, because here the answer comes from the framework and says
        // nothing about the plug-in.
        if (layout.decidedByVst3Client && row().format == "VST3")
            continue;

        EXPECT_EQ (tryBusesLayout (*instance, layout.input, layout.output), layout.accepted) << layout.name;
    }
}

TEST_P (LayoutTest, ProcessesMonoAndStereoAudio)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        auto instance = loadPrepared (channels);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getTotalNumInputChannels(), channels);
        EXPECT_EQ (instance->getTotalNumOutputChannels(), channels);

        auto audio = makeSine (channels, 24000, 48000.0, 0.1f);
        renderInBlocks (*instance, audio, 512);

        EXPECT_TRUE (allFinite (audio));

        for (int ch = 0; ch < channels; ++ch)
        {
            // Refers to the channel's samples without copying them. Measured together, a loud left
            // channel could hide a silent right one.
            juce::AudioBuffer<float> one (audio.getArrayOfWritePointers() + ch, 1, audio.getNumSamples());
            // The input's RMS is about 0.07, so 0.01 allows a drop of some 17 dB; the first
            // quarter second is left out for settling.
            EXPECT_GT (rms (one, 12000, 12000), 0.01) << "channel " << ch << " is silent";
        }
    }
}

JX_INSTANTIATE_FOR_DELIVERABLES (LayoutTest);
} // namespace jx::host::test
