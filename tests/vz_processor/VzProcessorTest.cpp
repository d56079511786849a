/*
 * Checks the equaliser's behaviour by sending sine tones through VzHarness and comparing the
 * output with the input or with a second, differently set processor. Levels are compared as
 * differences in dB, samples by their largest absolute deviation. Where start-up transients would
 * disturb the result, the comparison begins later in the buffer. Parameters are set before
 * prepare(), except for the power switch, whose change during a run is the subject of its test.
 */
#include "VzTestHarness.h"

#include <cmath>

namespace jx::test
{
namespace
{
double levelDb (const juce::AudioBuffer<float>& b, int channel, int from)
{
    return rmsDb (b.getReadPointer (channel) + from, b.getNumSamples() - from);
}

// The length comes from a, so b must hold at least as many samples and both need the channel; an
// empty range gives 0.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int from = 0)
{
    float worst = 0.0f;
    for (int i = from; i < a.getNumSamples(); ++i)
        worst = std::max (worst, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return worst;
}

// The line stage's 4x filters delay the wet signal by about a sample: a plain dry copy combs
// against it in the mix and leaves a large residue in the delta.
struct AlignmentCase
{
    const char* label;
    double frequency;
    float mix;
    bool delta;
    double expectedDb;   // relative to the input
    double tolerance;
};

class VzLineStageAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P (VzLineStageAlignment, MixAndDeltaLineUpWithTheLineStage)
{
    const auto& c = GetParam();
    VzHarness h;
    h.set ("model", 1.0f);   // Console E, flat bands: the line stage alone
    h.set ("drive", 0.0f);
    h.set ("mix", c.mix);
    h.set ("delta", c.delta ? 1.0f : 0.0f);
    h.prepare();

    // Quiet, so the stage is all but linear and what remains is the alignment.
    const auto input = makeSine (2, 48000, c.frequency, 0.001f, 48000.0);
    const auto output = h.run (input);
    // A dry path one sample early would be 75 degrees off at 10 kHz, and the half mix would drop
    // to cos 37.5 = 0.79, about -2 dB, far outside the 0.1 dB tolerance. The delta rows accept
    // -140 to -80 dB.
    EXPECT_NEAR (levelDb (output, 0, 24000) - levelDb (input, 0, 24000), c.expectedDb, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P (Vz, VzLineStageAlignment,
                          ::testing::Values (AlignmentCase { "halfMixAt10k", 10000.0, 50.0f, false, 0.0, 0.1 },
                                             AlignmentCase { "halfMixAt15k", 15000.0, 50.0f, false, 0.0, 0.2 },
                                             AlignmentCase { "deltaNullsAt1k", 1000.0, 100.0f, true, -110.0, 30.0 },
                                             AlignmentCase { "deltaNullsAt10k", 10000.0, 100.0f, true, -110.0, 30.0 }),
                          [] (const auto& row) { return std::string (row.param.label); });

TEST (VzProcessor, LongBlocksAreProcessedNotPassedThrough)
{
    VzHarness sliced, whole;
    for (auto* h : { &sliced, &whole })
    {
        h->set ("b2gain", 12.0f);
        h->set ("b2freq", 1000.0f);
        h->prepare (48000.0, 256);
    }
    const auto input = makeSine (2, 4096, 1000.0, 0.1f, 48000.0);
    const auto a = whole.run (input, 2048);   // eight times the prepared size
    const auto b = sliced.run (input, 256);
    // Exact equality: cutting 4096 samples into two host blocks or sixteen must not alter a single
    // sample. The gain check below rules out that both paths merely passed the input on.
    EXPECT_EQ (largestDifference (a, b, 0), 0.0f);
    EXPECT_GT (levelDb (a, 0, 2048) - levelDb (input, 0, 2048), 11.0);
}

TEST (VzProcessor, MidSideWithIdenticalChannelsRunsTheMidOnly)
{
    VzHarness ms, linked;
    ms.set ("channelmode", 2.0f);
    for (auto* h : { &ms, &linked })
    {
        h->set ("b2gain", 9.0f);
        h->set ("b2gainb", -12.0f);   // the side bank: never heard with identical channels
        h->prepare();
    }
    // Equal channels leave a side signal of zero, so the linked processor is a valid reference for
    // both outputs.
    const auto input = makeSine (2, 9600, 500.0, 0.2f, 48000.0);
    const auto a = ms.run (input);
    const auto b = linked.run (input);
    EXPECT_LT (largestDifference (a, b, 0, 2400), 1.0e-6f);
    EXPECT_LT (largestDifference (a, b, 1, 2400), 1.0e-6f);
}

TEST (VzProcessor, DualMonoRunsBankBOnTheRightOnly)
{
    VzHarness dual, linked;
    dual.set ("channelmode", 1.0f);
    dual.set ("b2gainb", -12.0f);
    dual.prepare();
    linked.prepare();
    const auto input = makeSine (2, 9600, 500.0, 0.2f, 48000.0);
    const auto a = dual.run (input);
    const auto b = linked.run (input);
    // The left channel must not notice bank B at all, hence no tolerance; the right must show
    // nearly the full 12 dB cut.
    EXPECT_EQ (largestDifference (a, b, 0), 0.0f);
    EXPECT_LT (levelDb (a, 1, 4800) - levelDb (input, 1, 4800), -11.0);
}

TEST (VzProcessor, ListeningForcesAllWetAndNoDelta)
{
    VzHarness h;
    h.set ("listen", 2.0f);
    h.set ("mix", 0.0f);
    h.set ("delta", 1.0f);
    h.prepare();
    const auto input = makeSine (2, 9600, 6000.0, 0.2f, 48000.0);
    const auto output = h.run (input);
    // Band 2's band-pass at 500 Hz: a 6 kHz tone is far down, not the dry tone nor silence.
    const double drop = levelDb (output, 0, 4800) - levelDb (input, 0, 4800);
    // Honouring mix 0 would return the dry tone, a drop of about 0 dB, and fail here; silence
    // would fail the lower limit.
    EXPECT_LT (drop, -12.0);
    EXPECT_GT (drop, -60.0);
}

TEST (VzProcessor, CalDrivesTheLineStageWithoutChangingCleanLevels)
{
    VzHarness one, three;
    three.set ("cal", 3.0f);
    for (auto* h : { &one, &three })
    {
        h->set ("b1gain", 6.0f);
        h->prepare();
    }
    const auto input = makeSine (2, 9600, 100.0, 0.2f, 48000.0);
    EXPECT_LT (largestDifference (one.run (input), three.run (input), 0, 4800), 1.0e-5f);
}

TEST (VzProcessor, PowerOffIsBitExactAfterTheFadeAndMetersShowTheInput)
{
    VzHarness h;
    h.set ("model", 4.0f);
    h.set ("b1gain", 6.0f);
    h.prepare();
    (void) h.run (makeSine (2, 4800, 200.0, 0.3f, 48000.0));
    // Three runs in a row: the first settles with power on, the second absorbs the fade over 4800
    // samples (100 ms), and only the third is compared.
    h.set ("power", 0.0f);
    (void) h.run (makeSine (2, 4800, 200.0, 0.3f, 48000.0));
    const auto input = makeSine (2, 2048, 200.0, 0.3f, 48000.0);
    const auto output = h.run (input);
    EXPECT_EQ (largestDifference (input, output, 0), 0.0f);
    EXPECT_EQ (largestDifference (input, output, 1), 0.0f);
    EXPECT_EQ (h.processor.meterIn.load(), h.processor.meterOut.load());
    EXPECT_EQ (h.processor.colourLevel.load(), 0.0f);
}

TEST (VzProcessor, SettingsFollowTheBankAndTheSupplyIsHeld)
{
    VzHarness h;
    h.set ("b3shape", 0.0f);
    h.set ("hpslopeb", 3.0f);
    h.set ("drive", 250.0f);
    h.prepare();
    const auto a = h.processor.readSettings (false);
    const auto b = h.processor.readSettings (true);
    // Bands are indexed from zero, so b3shape lands in bands[2].
    EXPECT_FALSE (a.bands[2].on);
    EXPECT_EQ (a.bands[2].type, jx::vz::BandType::None);
    EXPECT_EQ (b.highPass.slope, 24);
    // The slope was set for bank B alone, so bank A must still report 12.
    EXPECT_EQ (a.highPass.slope, 12);
    EXPECT_LE (a.drive, 1.0f);
    h.processor.supplyGain.store (0.2f);
    // A stored 0.2 reads back as 0.5, the lower bound the settings keep.
    EXPECT_EQ (h.processor.readSettings (false).supply, 0.5f);
}
} // namespace
} // namespace jx::test
