/*
 * Checks four building blocks of the strip's processing: the fade that hides a change of
 * processing order, the delay that lines the dry signal up with the chain, the level matching used
 * on bypass, and the compressor slot's parameter table. The fade tests call prepare once, then
 * beginBlock before process for each block, because beginBlock returns the order that block has to
 * be rendered with. The delay and matching tests feed known numbers through successive blocks and
 * compare the results with plain arithmetic. The table is checked partly while compiling, then by
 * reading values back through its keys.
 */
#include "plugins/strip/dsp/AlignedDry.h"
#include "plugins/strip/dsp/CompSlotParameters.h"
#include "plugins/strip/dsp/MatchBypass.h"
#include "plugins/strip/dsp/OrderFade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace jx::strip;

namespace
{
// At this rate the 30 ms fade is 1440 samples, a number the tests below write out, so the two have
// to change together.
constexpr double rate = 48000.0;

// ---------------------------------------------------------------------------------------------
// The order fade on a steady sine: the two orders play the same sine at different levels, the
// dry signal at a third, all behind the chain's latency. Whatever the block size, the output never
// steps: the order changes only while the dry signal alone is heard, and the wet signal returns
// only once the old order's samples have left the chain.

struct OrderFadeRun
{
    std::vector<float> output;
    std::vector<int> blockOrders;
    // Largest absolute difference between neighbouring output samples, joints between blocks
    // included.
    float largestStep = 0.0f;
};

// Plays the chain's part: a sample entering at t meets the gain of the order in force at t, but
// comes out `latency` samples later. After a switch, the old order's level is therefore still
// heard for that long.
OrderFadeRun runOrderChange (int blockSize, int blocks, int changeAtBlock, int latency)
{
    OrderFade fade;
    fade.prepare (rate, 0, latency);

    OrderFadeRun run;
    std::vector<float> chain ((size_t) blockSize), dry ((size_t) blockSize);
    const double w = 2.0 * std::numbers::pi * 220.0 / rate;
    std::vector<float> gains;   // the order's level each input sample met
    long long t = 0;

    for (int b = 0; b < blocks; ++b)
    {
        // The new order is requested on every block from the change on, but the order returned
        // stays the old one until the fade has reached dry.
        const int order = fade.beginBlock (b >= changeAtBlock ? 1 : 0);
        run.blockOrders.push_back (order);

        for (int i = 0; i < blockSize; ++i, ++t)
        {
            // Stored before it is read below, so that latency 0 finds the entry for the current
            // sample.
            gains.push_back (order == 0 ? 1.0f : 0.5f);
            const long long source = t - latency;
            const auto s = source < 0 ? 0.0f : (float) std::sin (w * (double) source);
            dry[(size_t) i] = 0.8f * s;
            // With latency 49, sample 100 takes the gain stored for sample 51. Before the first
            // input has come through, the index would be negative; the 1.0 used instead has no
            // effect, since s is 0 there.
            chain[(size_t) i] = (source < 0 ? 1.0f : gains[(size_t) source]) * s;
        }

        float* channels[] = { chain.data() };
        const float* dryChannels[] = { dry.data() };
        fade.process (channels, dryChannels, 1, blockSize);
        run.output.insert (run.output.end(), chain.begin(), chain.end());
    }

    for (size_t i = 1; i < run.output.size(); ++i)
        run.largestStep = std::max (run.largestStep, std::abs (run.output[i] - run.output[i - 1]));
    return run;
}

TEST (OrderFade, NoStepInTheOutputWhateverTheBlockSize)
{
    // The sine itself moves by at most 2 pi 220 / 48000 (about 0.029) per sample.
    const float sineStep = (float) (2.0 * std::numbers::pi * 220.0 / rate) * 1.05f;

    for (const int latency : { 0, 49, 700 })
        for (const int blockSize : { 64, 512, 1000, 2048, 4096 })
        {
            // The run covers about 200000 samples at any block size: 3125 blocks of 64, or 48
            // blocks of 4096. Latency 700 spans several of the shorter blocks, so old samples are
            // still leaving the chain when the next blocks begin.
            const auto run = runOrderChange (blockSize, 200000 / blockSize, 4, latency);
            EXPECT_LE (run.largestStep, sineStep) << "block size " << blockSize << ", latency " << latency;
            // Without this check, a fade that never switched would pass the step test too.
            EXPECT_EQ (run.blockOrders.back(), 1) << "block size " << blockSize << ", latency " << latency;
        }
}

TEST (OrderFade, HoldsDryToTheBlockEndAndSwitchesAtTheNextBlock)
{
    OrderFade fade;
    fade.prepare (rate, 0, 0);
    const int n = 2048;   // longer than the 1440-sample fade
    std::vector<float> wet ((size_t) n, 1.0f), dry ((size_t) n, 0.0f);
    float* channels[] = { wet.data() };
    const float* dryChannels[] = { dry.data() };

    // The request starts the fade to dry, but this block must still be rendered in the old order.
    EXPECT_EQ (fade.beginBlock (1), 0);
    fade.process (channels, dryChannels, 1, n);
    EXPECT_EQ (fade.state(), OrderFade::holdingDry);
    for (int i = 1440; i < n; ++i)
        ASSERT_EQ (wet[(size_t) i], 0.0f) << "sample " << i;

    // The new order runs from the next block, which fades the wet signal back in.
    EXPECT_EQ (fade.beginBlock (1), 1);
    // process writes its result into the wet buffer, so the input has to be filled again before
    // the next call.
    std::fill (wet.begin(), wet.end(), 1.0f);
    fade.process (channels, dryChannels, 1, n);
    EXPECT_TRUE (fade.isIdle());
    // The ramp moves before it is applied: the first sample already has one step of 1/1440, and
    // sample 1439 reaches full wet.
    EXPECT_NEAR (wet[0], 1.0f / 1440.0f, 1e-6f);
    EXPECT_EQ (wet[(size_t) n - 1], 1.0f);
}

TEST (OrderFade, StaysDryWhileTheOldOrderLeavesTheChain)
{
    OrderFade fade;
    fade.prepare (rate, 0, 300);
    const int n = 2048;
    std::vector<float> wet ((size_t) n, 1.0f), dry ((size_t) n, 0.0f);
    float* channels[] = { wet.data() };
    const float* dryChannels[] = { dry.data() };

    fade.beginBlock (1);
    fade.process (channels, dryChannels, 1, n);
    EXPECT_EQ (fade.beginBlock (1), 1);
    std::fill (wet.begin(), wet.end(), 1.0f);
    fade.process (channels, dryChannels, 1, n);
    // The new order runs from this block's start, yet the chain still gives out 300 samples of the
    // old one. The output stays dry for those, then the ramp takes samples 300 to 1739, which fits
    // in the block.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (wet[(size_t) i], 0.0f) << "sample " << i;
    EXPECT_NEAR (wet[300], 1.0f / 1440.0f, 1e-6f);
    EXPECT_TRUE (fade.isIdle());
}

TEST (OrderFade, ChangeWhileFadingToDryIsTakenAtTheTurningPoint)
{
    OrderFade fade;
    fade.prepare (rate, 0, 0);
    std::vector<float> wet (512, 1.0f), dry (512, 0.0f);
    float* channels[] = { wet.data() };
    const float* dryChannels[] = { dry.data() };

    fade.beginBlock (1);
    fade.process (channels, dryChannels, 1, 512);
    fade.beginBlock (0);   // back to the first order while still fading to dry
    // With the 512 samples already run, the second pass reaches 1536, beyond the 1440 needed for
    // dry. The beginBlock after it takes the order then requested, 0, and the third pass is part
    // of the way back to wet.
    for (int b = 0; b < 3; ++b)
        fade.process (channels, dryChannels, 1, 512), fade.beginBlock (0);
    EXPECT_EQ (fade.currentOrder(), 0);
    EXPECT_EQ (fade.state(), OrderFade::backToWet);
}

TEST (OrderFade, ChangeWhileFadingBackStartsAFreshFadeAfterwards)
{
    OrderFade fade;
    fade.prepare (rate, 0, 0);
    std::vector<float> wet (1440, 1.0f), dry (1440, 0.0f);
    float* channels[] = { wet.data() };
    const float* dryChannels[] = { dry.data() };

    fade.beginBlock (1);
    fade.process (channels, dryChannels, 1, 1440);   // fully dry at the last sample
    EXPECT_EQ (fade.beginBlock (1), 1);
    fade.process (channels, dryChannels, 1, 100);
    EXPECT_EQ (fade.beginBlock (0), 1);               // asked again while fading back: not yet
    EXPECT_EQ (fade.state(), OrderFade::backToWet);
    // 1340 samples of the return remain after the 100 above, so this call finishes it. Only then
    // does the next beginBlock start a new fade, still returning order 1 for its own block.
    fade.process (channels, dryChannels, 1, 1440);
    EXPECT_TRUE (fade.isIdle());
    EXPECT_EQ (fade.beginBlock (0), 1);
    EXPECT_EQ (fade.state(), OrderFade::toDry);
}

// ---------------------------------------------------------------------------------------------

TEST (AlignedDry, DelaysEachChannelByTheLatencyAcrossBlocks)
{
    for (const int latency : { 0, 1, 37, 600 })
    {
        AlignedDry aligned;
        aligned.prepare (latency, 256, 2);
        long long t = 0;
        for (int b = 0; b < 12; ++b)
        {
            // Uneven lengths of 1, 98, 195, 36 and so on, within the prepared maximum of 256.
            // Together they exceed the longest latency, 600, so delayed input is compared in every
            // case.
            const int n = 1 + (b * 97) % 256;
            std::vector<float> left ((size_t) n), right ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                // Counting from 1 keeps real samples apart from the zeros expected before the
                // delay has filled, and the opposite sign on the right would reveal swapped
                // channels.
                left[(size_t) i] = (float) (t + i + 1);
                right[(size_t) i] = -(float) (t + i + 1);
            }
            const float* input[] = { left.data(), right.data() };
            aligned.push (input, 2, n);
            for (int i = 0; i < n; ++i)
            {
                const long long source = t + i - latency;
                const float expected = source < 0 ? 0.0f : (float) (source + 1);
                ASSERT_EQ (aligned.channel (0)[i], expected) << latency << " at " << t + i;
                ASSERT_EQ (aligned.channel (1)[i], -expected) << latency << " at " << t + i;
            }
            t += n;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Match Bypass on a chain that adds 30 dB: no jump on the first block, 6 dB per second, and a
// stop at -18 dB.

TEST (MatchBypass, SlewsFromZeroAndStopsAtTheLimit)
{
    jx::Autogain match (matchBypassLaw);
    const double block = 512.0 / rate;
    // These are powers, so a ratio of 1000 is 30 dB.
    const double dry = 0.01, processed = dry * 1000.0;

    const double first = match.update (jx::AutogainReference::powerMatch, block, dry, processed, 0.0);
    // One block lasts about 10.7 ms, which allows a move of 0.064 dB.
    EXPECT_NEAR (first, -6.0 * block, 1e-9);

    double db = first;
    // Starts at 1 because the first update is already counted: 234 updates in all, reaching about
    // -14.98 dB.
    for (int b = 1; b < (int) (2.5 / block); ++b)
        db = match.update (jx::AutogainReference::powerMatch, block, dry, processed, 0.0);
    EXPECT_NEAR (db, -6.0 * block * (int) (2.5 / block), 1e-6);

    // 375 more updates would be worth another 24 dB, well past the limit, so the value has to stop
    // at exactly -18.
    for (int b = 0; b < (int) (4.0 / block); ++b)
        db = match.update (jx::AutogainReference::powerMatch, block, dry, processed, 0.0);
    EXPECT_DOUBLE_EQ (db, -18.0);
}

// ---------------------------------------------------------------------------------------------
// The compressor slot's parameter family: one table, prefixed at compile time for the three-slot
// compressor, located in a plug-in's table and read through its keys.

inline constexpr auto slotBTexts = jx::FamilyTexts<51> { compSlotParameters, "c2", "Slot B " };
inline constexpr auto slotBRows = jx::prefixedFamily (compSlotParameters, slotBTexts);
inline constexpr auto twoFamilies = jx::joinTables (compSlotParameters, slotBRows);

// These checks run in the compiler, so a wrong prefix, a duplicate id or a shifted family stops
// the build. The plain family fills rows 0 to 50 and the "c2" family starts at 51; an unknown
// prefix gives an empty result.
static_assert (slotBRows[compRow ("fetratio")].id == "c2fetratio");
static_assert (slotBRows[compRow ("fetratio")].name == "Slot B FET Ratio");
static_assert (jx::hasUniqueIds (twoFamilies));
static_assert (jx::findFamily (twoFamilies, compSlotParameters, "")->first == 0);
static_assert (jx::findFamily (twoFamilies, compSlotParameters, "c2")->first == 51);
static_assert (! jx::findFamily (twoFamilies, compSlotParameters, "c3").has_value());

// Offers the plain, on and index calls that readCompSlotEngines is given its values through. The
// vector must follow the row order of twoFamilies, as a key's index is used directly as the
// position.
struct TableValues
{
    std::vector<float> plainValues;

    float plain (jx::ParamKey key) const { return plainValues[key.index]; }
    bool on (jx::ParamKey key) const { return plain (key) > 0.5f; }
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    int index (jx::ParamKey key) const { return (int) std::nearbyint (plain (key)); }
};

TEST (CompSlotParameters, DefaultsReadAsADefaultControlsRecord)
{
    TableValues values;
    for (const auto& spec : twoFamilies)
        values.plainValues.push_back (spec.defaultValue);

    CompSlotControls read, expected;
    // Moves two fields off the record's own defaults, so that their match below has to come from
    // the table.
    read.fetknee = 0;
    read.vcaattack = 0;
    readCompSlotEngines (values, *jx::findFamily (twoFamilies, compSlotParameters, "c2"), read);

    EXPECT_EQ (read.fetknee, expected.fetknee);
    EXPECT_EQ (read.vcaattack, expected.vcaattack);
    EXPECT_EQ (read.mutimeconst, expected.mutimeconst);
    EXPECT_EQ (read.fetr4, expected.fetr4);
    EXPECT_FLOAT_EQ (read.fetattack, expected.fetattack);
    EXPECT_FLOAT_EQ (read.optoiron, expected.optoiron);
    EXPECT_FLOAT_EQ (read.vcasymmetry, expected.vcasymmetry);
}

TEST (CompSlotParameters, EachFamilyReadsOnlyItsOwnRows)
{
    TableValues values;
    for (const auto& spec : twoFamilies)
        values.plainValues.push_back (spec.defaultValue);
    // compRow counts within one family, so 51 is added to reach the same parameter in the second.
    values.plainValues[51 + compRow ("fetthresh")] = -40.0f;
    values.plainValues[51 + compRow ("vcacell")] = 0.0f;
    values.plainValues[51 + compRow ("fetr20")] = 0.7f;
    values.plainValues[51 + compRow ("mutimeconst")] = 2.5f;   // ties go to the even index

    CompSlotControls first, second;
    readCompSlotEngines (values, *jx::findFamily (twoFamilies, compSlotParameters, ""), first);
    readCompSlotEngines (values, *jx::findFamily (twoFamilies, compSlotParameters, "c2"), second);

    // The first family still holds its defaults, which shows that the changes made 51 rows further
    // on did not reach it.
    EXPECT_FLOAT_EQ (first.fetthresh, -24.0f);
    EXPECT_FLOAT_EQ (second.fetthresh, -40.0f);
    EXPECT_EQ (first.vcacell, 1);
    EXPECT_EQ (second.vcacell, 0);
    EXPECT_FALSE (first.fetr20);
    EXPECT_TRUE (second.fetr20);
    EXPECT_EQ (second.mutimeconst, 2);
}
} // namespace
