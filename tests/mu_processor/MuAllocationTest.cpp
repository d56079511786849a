#include "MuTestHarness.h"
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

class MuAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (MuAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    MuHarness h;

    for (const auto& [id, value] : c.settings)
        h.set (id, value);

    h.prepare (c.rate, 256, c.channels);

    auto input = makeSine (c.channels, c.hostBlock, 440.0, 0.5f, c.rate);
    juce::AudioBuffer<float> buffer (c.channels, c.hostBlock);
    juce::MidiBuffer midi;
    long counted = 0;

    for (int b = 0; b < 50; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, c.hostBlock);

        if (b == 20)   // a slot change mid-run: the audible stages are cloned and crossfaded
            h.set ("unit", 5.0f);

        AllocationCounter counter;
        h.processor.processBlock (buffer, midi);
        counted += counter.count();
    }

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, MuAllocation,
    ::testing::Values (AllocationCase { "stereo48k", 48000.0, 2, 256, {} },
                       AllocationCase { "stereoLongBlocks", 48000.0, 2, 1500, {} },
                       AllocationCase { "mono96k", 96000.0, 1, 256, {} },
                       AllocationCase { "everythingOn", 44100.0, 2, 700,
                                        { { "delta", 1.0f }, { "autogain", 2.0f }, { "channelmode", 2.0f },
                                          { "timeconst", 5.0f }, { "schpf", 3.0f }, { "mode", 1.0f } } },
                       AllocationCase { "powerOff", 48000.0, 2, 256, { { "power", 0.0f } } }),
    [] (const ::testing::TestParamInfo<AllocationCase>& test) { return std::string (test.param.label); });
} // namespace jx::test
