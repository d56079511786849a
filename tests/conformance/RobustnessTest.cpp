#include "ConformanceTest.h"

#include <cstring>

namespace jx::test
{
namespace
{
bool bitwiseEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

/** A tone with every fifth sample broken: not a number, infinite, huge or denormal. */
juce::AudioBuffer<float> poisonedBlock (int numSamples)
{
    auto block = makeSine (2, numSamples, 1000.0, 0.5f, 48000.0);
    const float poison[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, -3.0e38f, 1.0e-42f };

    for (int i = 0; i < numSamples; i += 5)
        for (int ch = 0; ch < 2; ++ch)
            block.setSample (ch, i, poison[(size_t) ((i / 5 + ch) % (int) std::size (poison))]);

    return block;
}
} // namespace

class RobustnessTest : public PluginTest {};

TEST_P (RobustnessTest, BrokenInputNeverLeavesNonFiniteOutputAndTheProcessorRecovers)
{
    constexpr double rate = 48000.0;
    PluginInstance broken { plugin() }, fresh { plugin() };

    // The trim at its loudest, so a huge sample let through would overflow a float.
    if (const auto* trim = spec().find (spec().trimParameter))
        for (auto* instance : { &broken, &fresh })
            instance->host.set (trim->id, (float) trim->end);

    ASSERT_TRUE (broken.host.prepare (rate, 256));
    ASSERT_TRUE (fresh.host.prepare (rate, 256));

    const auto poisoned = poisonedBlock (256);
    auto output = copyOf (poisoned);
    broken.host.processBlock (output);

    // A plug-in that passes audio through hands on what it got; everything else repairs it.
    if (spec().passesAudioThrough)
    {
        EXPECT_TRUE (bitwiseEqual (output, poisoned)) << "a pass-through changed the audio";
    }
    else
    {
        EXPECT_TRUE (allFinite (output));
    }

    if (auto* unit = broken.unit())
    {
        for (const auto* meter : { &unit->meterIn, &unit->meterOut, &unit->meterGr, &unit->meterAutogain })
            EXPECT_TRUE (std::isfinite (meter->load()));
    }

    // Clean audio afterwards comes out as from an instance that never saw the broken block.
    const auto clean = makeSine (2, 48000, 1000.0, 0.5f, rate, 256);
    auto recovered = copyOf (clean);
    auto expected = copyOf (clean);
    broken.host.process (recovered);
    fresh.host.process (expected);

    ASSERT_TRUE (allFinite (recovered));

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (rmsDb (recovered.getReadPointer (ch, 40000), 8000), rmsDb (expected.getReadPointer (ch, 40000), 8000), 0.5)
            << "channel " << ch;
}

// The hosts' entry steps refuse a value that is not finite; one that still reaches a parameter
// (the framework stores whatever it is given) must not poison the audio beyond the next finite
// value. Every parameter in turn, on one instance, so nothing left over from one hides another.
TEST_P (RobustnessTest, ANonFiniteParameterValueIsForgottenOnTheNextFiniteOne)
{
    constexpr double rate = 48000.0;
    constexpr int fiftyMs = 2400;
    PluginInstance instance { plugin() };
    ASSERT_TRUE (instance.host.prepare (rate, 480));

    for (const auto& p : spec().parameters)
    {
        SCOPED_TRACE (p.id);
        auto* parameter = instance.host.parameter (p.id);
        ASSERT_NE (parameter, nullptr);

        for (const auto poison : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            parameter->setValueNotifyingHost (poison);
            auto during = makeSine (2, fiftyMs, 1000.0, 0.5f, rate);
            instance.host.process (during);

            instance.host.set (p.id, (float) p.defaultValue);
            auto settling = makeSine (2, fiftyMs, 1000.0, 0.5f, rate);
            instance.host.process (settling);
            auto after = makeSine (2, fiftyMs, 1000.0, 0.5f, rate);
            instance.host.process (after);
            EXPECT_TRUE (allFinite (after)) << "still not finite 50 ms after " << poison;
        }
    }
}

TEST_P (RobustnessTest, MonoInMonoOutProcesses)
{
    constexpr double rate = 48000.0;
    PluginInstance mono { plugin() }, stereo { plugin() };
    ASSERT_TRUE (mono.host.prepare (rate, 256, 1)) << "mono refused";
    ASSERT_TRUE (stereo.host.prepare (rate, 256, 2));
    EXPECT_EQ (mono.processor->getTotalNumInputChannels(), 1);
    EXPECT_EQ (mono.processor->getTotalNumOutputChannels(), 1);

    auto one = makeSine (1, 24000, 440.0, 0.5f, rate);
    auto two = makeSine (2, 24000, 440.0, 0.5f, rate);
    mono.host.process (one);
    stereo.host.process (two);

    ASSERT_TRUE (allFinite (one));

    // Level of the settled second half: one channel of stereo, near enough.
    EXPECT_NEAR (rmsDb (one.getReadPointer (0, 12000), 12000), rmsDb (two.getReadPointer (0, 12000), 12000), 1.0);
}

JX_INSTANTIATE_FOR_EVERY_PLUGIN (RobustnessTest);
} // namespace jx::test
