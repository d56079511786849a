#include "PreampTestHarness.h"
#include "tests/support/AllocationCounter.h"

namespace jx::test
{
namespace
{
struct AllocationCase
{
    const char* label;
    double rate;
    int channels;
    int hostBlock;   // longer than the prepared 256 where it says so
    std::vector<std::pair<const char*, float>> settings;
};

class PreampAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (PreampAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    PreampHarness h;

    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    h.prepare (c.rate, 256, c.channels);

    auto input = makeSine (c.channels, c.hostBlock, 440.0, 0.5f, c.rate);
    juce::AudioBuffer<float> buffer (c.channels, c.hostBlock);
    juce::MidiBuffer midi;
    long counted = 0;

    for (int b = 0; b < 60; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, c.hostBlock);

        if (b == 20)   // circuit switches mid-run: an engine set is reloaded and faded in
            h.set ("model", 3.0f);

        if (b == 22)
            h.set ("source", 0.0f);

        AllocationCounter counter;
        h.processor.processBlock (buffer, midi);
        counted += counter.count();
    }

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PreampAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "pad", 1.0f }, { "phase", 1.0f }, { "coloron", 0.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    [] (const ::testing::TestParamInfo<AllocationCase>& test) { return std::string (test.param.label); });
} // namespace jx::test
