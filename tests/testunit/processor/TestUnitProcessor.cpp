/*
 * Delays each channel by a 16-sample ring and scales the result by the supply gain; prepareEngines
 * clears the ring and returns its length as the latency.
 */
#include "TestUnitProcessor.h"

namespace jx::testunit
{
namespace
{
const UnitDescription& testUnitDescription()
{
    static const UnitDescription description {
        "JX Test Unit",
        { "JX Test Unit", 0.2f, 0.6f, 1.0f, -90.0f },
        parameterTable,
    };
    return description;
}
} // namespace

TestUnitProcessor::TestUnitProcessor()
    : UnitProcessor (testUnitDescription())
{
}

float TestUnitProcessor::prepareEngines (double, int)
{
    for (auto& line : delay)
        line.fill (0.0f);

    delayIndex = 0;
    return (float) latency;
}

void TestUnitProcessor::processEngines (juce::AudioBuffer<float>& slice, int numSamples, int numChannels)
{
    const auto supply = supplyGain.load (std::memory_order_relaxed);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = slice.getWritePointer (ch);
            // Read before the write below: a sample stored at index 3 comes out when the index is
            // 3 again, 16 samples later.
            const auto delayed = delay[(size_t) ch][(size_t) delayIndex];
            delay[(size_t) ch][(size_t) delayIndex] = samples[i];
            samples[i] = delayed * supply;
        }

        // Moves after the channel loop, because both channels share one position.
        delayIndex = (delayIndex + 1) % latency;
    }
}
} // namespace jx::testunit
