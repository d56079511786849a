#include "KivTestHarness.h"

namespace jx::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr int second = 48000;

struct BurstCase
{
    std::string name;
    std::function<void (KivHarness&)> configure;
};

/** Every control but power, delta, the edit bank and the frame at a random position. */
void randomControls (KivHarness& h, juce::Random& random)
{
    for (auto* parameter : h.processor.getParameters())
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*parameter);
        const auto id = ranged.getParameterID();

        if (id != "power" && id != "delta" && id != "bank" && id != "chassis")
            ranged.setValueNotifyingHost (random.nextFloat());
    }
}

std::vector<BurstCase> burstCases()
{
    // The setting that first showed the runaway, then random ones.
    std::vector<BurstCase> cases { { "colour off, Dual Mono, Unterm, +6 dB feedback, drive 18.7 dB", [] (KivHarness& h)
                                     {
                                         h.set ("coloron", 0.0f);
                                         h.set ("channelmode", 1.0f);
                                         h.set ("term", 1.0f);
                                         h.set ("nfb", 4.0f);
                                         h.set ("drive", 18.7f);
                                     } } };

    for (int seed = 1; seed <= 40; ++seed)
        cases.push_back ({ "random settings " + std::to_string (seed), [seed] (KivHarness& h)
                           {
                               juce::Random random (seed);
                               randomControls (h, random);
                           } });

    return cases;
}

juce::AudioBuffer<float> noiseBurst (int length, float peak, int seed)
{
    juce::AudioBuffer<float> burst (2, length);
    juce::Random random (seed);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            burst.setSample (ch, i, peak * (2.0f * random.nextFloat() - 1.0f));

    return burst;
}
} // namespace

// Half a second of broadband noise at +60 dBFS drives the networks' cores across their whole
// loop from one sample to the next. The output stays bounded, and a second after the burst each
// channel plays a tone as an instance that never heard the burst does: no lasting oscillation,
// no core left stuck in saturation.
TEST (KivBurst, ALoudBroadbandBurstLeavesNoRunawayAndNoOscillation)
{
    for (const auto& burstCase : burstCases())
    {
        SCOPED_TRACE (burstCase.name);
        KivHarness burst, fresh;

        for (auto* h : { &burst, &fresh })
        {
            burstCase.configure (*h);
            h->prepare (rate, 512);
        }

        const auto tone = makeSine (2, second / 2, 1000.0, 0.1f, rate);
        burst.run (tone);
        fresh.run (tone);

        auto noise = noiseBurst (second / 2, 1000.0f, 7);
        burst.process (noise);
        EXPECT_TRUE (allFinite (noise));
        EXPECT_LT (noise.getMagnitude (0, noise.getNumSamples()), 1.0e5f) << "runaway during the burst";

        // The fresh instance idles through the burst's half second with the tone.
        fresh.run (makeSine (2, second / 2, 1000.0, 0.1f, rate));

        const auto after = makeSine (2, 2 * second, 1000.0, 0.1f, rate);
        const auto heard = burst.run (after);
        const auto expected = fresh.run (after);

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE ("channel " + std::to_string (ch));
            ASSERT_TRUE (allFinite (heard));
            EXPECT_LT (heard.getMagnitude (ch, 0, heard.getNumSamples()), 1.0e5f);
            const auto level = rmsDb (heard.getReadPointer (ch, second), second);
            const auto baseline = rmsDb (expected.getReadPointer (ch, second), second);
            EXPECT_NEAR (level, baseline, 1.0) << "not back to its baseline 1 s after the burst";
        }
    }
}
} // namespace jx::test
