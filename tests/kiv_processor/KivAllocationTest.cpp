#include "KivTestHarness.h"
#include "tests/support/AllocationCounter.h"

namespace jx::test
{
namespace
{
struct AllocationCase
{
    const char* label;
    int channels;
    int hostBlock;   // longer than the prepared 256 where it says so
    const char* changedId;   // moved half way through
    float changedTo;
};

class KivAllocation : public ::testing::TestWithParam<AllocationCase> {};
} // namespace

TEST_P (KivAllocation, ProcessBlockNeverAllocates)
{
    const auto& c = GetParam();
    KivHarness h;
    h.set ("delta", 1.0f);
    h.prepare (48000.0, 256, c.channels);

    auto input = makeSine (c.channels, c.hostBlock, 440.0, 0.5f, 48000.0);
    juce::AudioBuffer<float> buffer (c.channels, c.hostBlock);
    juce::MidiBuffer midi;
    long counted = 0;

    for (int b = 0; b < 40; ++b)
    {
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, c.hostBlock);

        if (b == 15)
            h.set (c.changedId, c.changedTo);

        AllocationCounter counter;
        h.processor.processBlock (buffer, midi);
        counted += counter.count();
    }

    EXPECT_EQ (counted, 0);
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivAllocation,
                          ::testing::Values (AllocationCase { "modeMorph", 2, 256, "channelmode", 2.0f },
                                             AllocationCase { "structure", 2, 256, "eqphifreq", 0.0f },
                                             AllocationCase { "longBlocks", 2, 1000, "drive", 12.0f },
                                             AllocationCase { "mono", 1, 256, "channelmode", 1.0f },
                                             AllocationCase { "powerOff", 2, 256, "power", 0.0f }),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace jx::test
