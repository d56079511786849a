/*
 * Plays sines and noise through the whole processor and judges the output by level, by sample
 * difference or by its steepest step. The routing tests feed one input to two instances that
 * differ only in bank B, so a difference between the outputs can only come from that bank. Level
 * checks read the second half of a run, after the start has settled.
 */
#include "KivTestHarness.h"

namespace jx::test
{
namespace
{
constexpr double rate = 48000.0;

// RMS level from sample `from` to the end of the buffer; `from` must lie inside it.
double rmsDbOf (const juce::AudioBuffer<float>& buffer, int channel, int from)
{
    return rmsDb (buffer.getReadPointer (channel, from), buffer.getNumSamples() - from);
}

// Every bank-B control far from its default, so any leak of bank B is loud.
void bendBankB (KivHarness& h)
{
    h.set ("eqplowboostb", 10.0f);
    h.set ("eqplowfreqb", 0.0f);
    h.set ("eqphiboostb", 8.0f);
    h.set ("eqphifreqb", 0.0f);
    h.set ("meqdipb", 10.0f);
    h.set ("meqdipfreqb", 2.0f);
    h.set ("meqhipeakb", 10.0f);
}

// Left + sign x right as a mono buffer: sign 0 gives the left channel alone, 1 twice the mid and
// -1 twice the side. The buffer needs two channels, even for sign 0.
juce::AudioBuffer<float> sum (const juce::AudioBuffer<float>& b, float sign)
{
    juce::AudioBuffer<float> out (1, b.getNumSamples());
    for (int i = 0; i < b.getNumSamples(); ++i)
        out.setSample (0, i, b.getSample (0, i) + sign * b.getSample (1, i));
    return out;
}
} // namespace

//==============================================================================
struct StagingCase
{
    float driveDb, cal;
};

class KivStaging : public ::testing::TestWithParam<StagingCase> {};

TEST_P (KivStaging, DriveAndCalChangeTheCircuitsWorkNotTheLevel)
{
    KivHarness h;
    h.set ("coloron", 0.0f);
    h.set ("drive", GetParam().driveDb);
    h.set ("cal", GetParam().cal);
    h.prepare();

    const auto input = makeSine (2, 24000, 1000.0, 0.01f, rate);
    const auto output = h.run (input);

    // The 12000 samples measured hold 250 whole periods of 48 samples, so a phase shift through
    // the circuit can't change the RMS. Even 24 dB of drive has to be taken back to within 0.1 dB.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (rmsDbOf (output, ch, 12000), rmsDbOf (input, ch, 12000), 0.1) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivStaging,
                          ::testing::Values (StagingCase { 0.0f, 1.0f }, StagingCase { 12.0f, 1.0f },
                                             StagingCase { 24.0f, 1.0f }, StagingCase { 0.0f, 3.0f },
                                             StagingCase { 18.0f, 1.732f }));

//==============================================================================
// Bank routing as null tests: an instance with a bent bank B against one with defaults. The
// combination of the outputs that must not hear bank B stays the same; the other moves.
struct RoutingCase
{
    const char* label;
    int mode;
    bool bankBHeard;
    // Linked and Dual Mono keep the left channel (sign 0) and compare left + right as the part
    // that may move. Mid-Side keeps the mid (1) and expects the side (-1) to move.
    float keptSign, movedSign;   // left + sign x right: the combinations compared
};

class KivRouting : public ::testing::TestWithParam<RoutingCase> {};

TEST_P (KivRouting, BankBReachesOnlyItsChannel)
{
    const auto& c = GetParam();
    KivHarness plain, bent;
    for (auto* h : { &plain, &bent })
        h->set ("channelmode", (float) c.mode);
    bendBankB (bent);
    plain.prepare();
    bent.prepare();

    auto input = makeNoise (2, 24000, 0.1f, 7);
    input.applyGain (1, 0, input.getNumSamples(), 0.5f);   // a side signal for Mid-Side
    const auto a = plain.run (input);
    const auto b = bent.run (input);

    const auto keptA = sum (a, c.keptSign), keptB = sum (b, c.keptSign);
    const auto movedA = sum (a, c.movedSign), movedB = sum (b, c.movedSign);
    // Compared from the first sample, since bank B must not leak even while the processor starts
    // up. The check for movement below starts at 4800, so a short difference at the start is not
    // enough to pass it.
    EXPECT_LT (largestDifference (keptA, keptB, 0), 1.0e-5f);

    if (c.bankBHeard)
        EXPECT_GT (largestDifference (movedA, movedB, 0, 4800), 0.01f);
    else
        EXPECT_LT (largestDifference (movedA, movedB, 0), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivRouting,
                          ::testing::Values (RoutingCase { "linked", 0, false, 0.0f, 1.0f },
                                             RoutingCase { "dualMono", 1, true, 0.0f, 1.0f },
                                             RoutingCase { "midSide", 2, true, 1.0f, -1.0f }),
                          [] (const auto& testCase) { return std::string (testCase.param.label); });

TEST (KivProcessor, LeftAloneByBankBInDualMono)
{
    // keptSign 0 above compares the left channel alone; make sure the right one is what moved.
    KivHarness plain, bent;
    plain.set ("channelmode", 1.0f);
    bent.set ("channelmode", 1.0f);
    bendBankB (bent);
    plain.prepare();
    bent.prepare();

    const auto input = makeNoise (2, 12000, 0.1f, 3);
    const auto a = plain.run (input);
    const auto b = bent.run (input);
    // Exactly zero, stricter than the 1e-5 of the routing test, which allows for rounding in the
    // mid-side sums.
    EXPECT_EQ (largestDifference (a, b, 0), 0.0f);
    EXPECT_GT (largestDifference (a, b, 1, 4800), 0.01f);
}

namespace
{
// Largest jump between neighbouring samples inside [from, to). The step into sample `from` is not
// counted, and a range of fewer than two samples gives 0.
float largestStep (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    float worst = 0.0f;
    for (int i = from + 1; i < to; ++i)
        worst = std::max (worst, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));
    return worst;
}
} // namespace

// A mode change glides from the linked engine to the mono pair: with bank B far from bank A the
// two sound very differently, and a hard switch would jump.
TEST (KivProcessor, ChangingTheModeGlidesWithoutAJump)
{
    KivHarness h;
    bendBankB (h);
    h.set ("coloron", 0.0f);
    h.prepare (rate, 480);

    const auto input = makeSine (2, 9600, 200.0, 0.25f, rate);
    auto before = copyOf (input);
    h.process (before);

    h.set ("channelmode", 1.0f);
    // The offset carries the sine on from where the first buffer ended. 9600 samples are 40 whole
    // periods of 240, so both buffers also line up sample by sample for the last comparison.
    auto after = makeSine (2, 9600, 200.0, 0.25f, rate, 9600);
    h.process (after);

    // The steepest step of the settled sine before or after the change, whichever is larger, sets
    // the scale: the glide may exceed it by half.
    const float steady = std::max (largestStep (before, 1, 4800, 9600), largestStep (after, 1, 4800, 9600));
    EXPECT_LT (largestStep (after, 1, 0, 2400), 1.5f * steady);
    EXPECT_GT (largestDifference (before, after, 1, 4800), 0.01f);   // the right channel did change
}

//==============================================================================
TEST (KivProcessor, MonoLayoutRunsBankAOnlyWithoutMidSideCoding)
{
    for (int mode : { 1, 2 })
    {
        KivHarness plain, bent;
        plain.set ("channelmode", (float) mode);
        bent.set ("channelmode", (float) mode);
        bendBankB (bent);
        plain.set ("coloron", 0.0f);
        bent.set ("coloron", 0.0f);
        plain.prepare (rate, 512, 1);
        bent.prepare (rate, 512, 1);

        const auto input = makeSine (1, 24000, 1000.0, 0.1f, rate);
        const auto a = plain.run (input);
        const auto b = bent.run (input);
        // Exact equality shows that bank B has no effect on a mono bus, in Dual Mono as in
        // Mid-Side.
        EXPECT_EQ (largestDifference (a, b, 0), 0.0f) << "mode " << mode;
        // Without coding the neutral circuit passes the level (mid/side halving would not).
        EXPECT_NEAR (rmsDbOf (a, 0, 12000), rmsDbOf (input, 0, 12000), 0.1) << "mode " << mode;
    }
}

TEST (KivProcessor, PowerOffPassesTheInputBitExactWithTheMetersAtRest)
{
    KivHarness h;
    h.set ("drive", 24.0f);
    h.prepare();

    // Loud, low and driven by 24 dB so that both saturation readings rise above zero; otherwise
    // finding them at zero later would prove nothing.
    auto warm = makeSine (2, 9600, 100.0, 0.8f, rate);
    h.process (warm);
    EXPECT_GT (h.processor.filterSaturation.load(), 0.0f);
    EXPECT_GT (h.processor.ironSaturation.load(), 0.0f);

    h.set ("power", 0.0f);
    // 50 ms for the switch-off to finish before the bit-exact comparison. The offsets 9600 and
    // 12000 keep the sine unbroken over the three buffers.
    auto fade = makeSine (2, 2400, 100.0, 0.8f, rate, 9600);
    h.process (fade);

    const auto input = makeSine (2, 4800, 100.0, 0.8f, rate, 12000);
    const auto output = h.run (input);
    EXPECT_EQ (largestDifference (input, output, 0), 0.0f);
    EXPECT_EQ (largestDifference (input, output, 1), 0.0f);
    EXPECT_EQ (h.processor.filterSaturation.load(), 0.0f);
    EXPECT_EQ (h.processor.ironSaturation.load(), 0.0f);
    // With the output equal to the input, both level meters must read the same.
    EXPECT_EQ (h.processor.meterOut.load(), h.processor.meterIn.load());
}

TEST (KivProcessor, FadesInAfterConstructionButNotAfterALaterPrepare)
{
    KivHarness h;
    h.set ("coloron", 0.0f);
    h.prepare();

    // Each block is 1 ms, one whole period at 1 kHz, so a tone at full level peaks at 0.5 wherever
    // the block starts.
    const auto peakOfStart = [&h] (int offset)
    {
        auto block = makeSine (2, 48, 1000.0, 0.5f, rate, offset);
        h.process (block);
        return block.getMagnitude (0, 48);
    };

    // The limit is 0.03: 5 % of the 0.5 peak, plus a fifth as margin.
    EXPECT_LT (peakOfStart (0), 0.05f * 0.5f * 1.2f);

    auto settle = makeSine (2, 4800, 1000.0, 0.5f, rate, 48);
    h.process (settle);

    // Prepared again with another block size while already playing: the very next millisecond must
    // be close to full level. 4848 is the 48 + 4800 samples played so far.
    h.prepare (rate, 256);
    EXPECT_GT (peakOfStart (4848), 0.4f);
}

TEST (KivProcessor, ReportsNoLatencyAndNoTail)
{
    KivHarness h;
    h.prepare (44100.0, 256);
    EXPECT_EQ (h.processor.getLatencySamples(), 0);
    EXPECT_EQ (h.processor.getTailLengthSeconds(), 0.0);
    EXPECT_EQ (h.processor.getName(), "JXKiv");
    EXPECT_EQ (h.processor.getChassisClient().getSampleRate(), 44100.0);
}

//==============================================================================
// Delta with a neutral EQ leaves what the circuit adds (about -34 dB at 1 kHz with the tubes
// in), not what its 2x filters delay (which left -14 dB at 1 kHz and +6 dB at 10 kHz).
struct DeltaCase
{
    double hz;
    bool colour;
    int mode;
};

class KivDelta : public ::testing::TestWithParam<DeltaCase> {};

TEST_P (KivDelta, NullsWithANeutralEq)
{
    const auto& c = GetParam();
    KivHarness h;
    h.set ("delta", 1.0f);
    h.set ("coloron", c.colour ? 1.0f : 0.0f);
    h.set ("channelmode", (float) c.mode);
    h.prepare();

    const auto input = makeSine (2, 24000, c.hz, 0.1f, rate);
    const auto output = h.run (input);

    // The limit of -25 dB lies between the circuit's own -34 dB and the -14 dB that an
    // uncompensated filter delay left at 1 kHz.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT (rmsDbOf (output, ch, 12000) - rmsDbOf (input, ch, 12000), -25.0)
            << c.hz << " Hz, channel " << ch;
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivDelta,
                          ::testing::Values (DeltaCase { 1000.0, true, 0 }, DeltaCase { 10000.0, true, 0 },
                                             DeltaCase { 18000.0, true, 0 }, DeltaCase { 1000.0, false, 0 },
                                             DeltaCase { 10000.0, true, 2 }));
} // namespace jx::test
