#include "MuTestSignals.h"

#include <gtest/gtest.h>

using namespace jx::mu;
using namespace mutest;

namespace
{
constexpr int factor = 2;   // the stages run at twice a 48 kHz host rate

struct Bank
{
    explicit Bank (MuSlotConfig config = {}, float calibration = 1.0f)
    {
        bank.prepare (rate, config, {}, calibration);
    }

    /** Runs the buffers through in blocks of 512 processed samples; right may be empty (mono). */
    void run (std::vector<float>& left, std::vector<float>& right)
    {
        const std::vector<float> supply (256, 1.0f);
        const int total = (int) left.size();

        for (int start = 0; start < total; start += 512)
        {
            const int n = std::min (512, total - start);
            bank.process (left.data() + start, right.empty() ? nullptr : right.data() + start, n, supply.data(),
                          (n + factor - 1) / factor, factor);
        }
    }

    MuSlotBank bank;
};
} // namespace

TEST (MuSlotBank, PreparedSlotsAreIdenticalAndSettled)
{
    Bank b ({ 5, 1, 2 });
    EXPECT_FALSE (b.bank.isCrossfading());
    EXPECT_EQ (b.bank.slotConfig (0), b.bank.slotConfig (1));

    for (int channel = 0; channel < 2; ++channel)
        for (int slot = 0; slot < 2; ++slot)
            EXPECT_EQ (b.bank.stage (slot, channel).gainReductionDb(), 0.0);

    EXPECT_EQ (b.bank.meters().gainReductionDb, 0.0);
}

TEST (MuSlotBank, ResetPlaysWhatTheFreshlySettledBankWould)
{
    Bank used ({ 3, 0, 0 }), fresh ({ 3, 0, 0 });
    auto loud = sineBlock (0.9f, 4800);
    auto loudRight = loud;
    used.run (loud, loudRight);
    used.bank.select ({ 6, 1, 2 });
    auto more = sineBlock (0.9f, 480);
    auto moreRight = more;
    used.run (more, moreRight);
    ASSERT_TRUE (used.bank.isCrossfading());

    used.bank.reset();
    EXPECT_FALSE (used.bank.isCrossfading());
    EXPECT_EQ (used.bank.slotConfig (used.bank.activeSlot()), (MuSlotConfig { 3, 0, 0 }));

    auto a = sineBlock (0.5f, 2400), b = a;
    auto aRight = a, bRight = b;
    used.run (a, aRight);
    fresh.run (b, bRight);
    EXPECT_EQ (a, b);
    EXPECT_EQ (aRight, bRight);
}

TEST (MuSlotBank, IdentityChangeCrossfadesOver30msAndTurnsAroundWhenUndone)
{
    Bank b;
    auto left = sineBlock (0.3f, 960);
    auto right = left;
    b.run (left, right);

    b.bank.select ({ 2, 0, 0 });
    EXPECT_EQ (b.bank.activeSlot(), 1);
    EXPECT_EQ (b.bank.crossfadePosition(), 0.0f);
    EXPECT_EQ (b.bank.slotConfig (1), (MuSlotConfig { 2, 0, 0 }));

    // 10 ms in, the change is undone: the same fade runs back instead of a new one starting.
    auto some = sineBlock (0.3f, 960);
    auto someRight = some;
    b.run (some, someRight);
    const float reached = b.bank.crossfadePosition();
    EXPECT_NEAR (reached, 1.0f / 3.0f, 0.01f);

    b.bank.select ({ 1, 0, 0 });
    EXPECT_EQ (b.bank.activeSlot(), 0);
    EXPECT_FLOAT_EQ (b.bank.crossfadePosition(), 1.0f - reached);

    // The rest of the fade takes the remaining 10 ms.
    auto rest = sineBlock (0.3f, 900);
    auto restRight = rest;
    b.run (rest, restRight);
    EXPECT_TRUE (b.bank.isCrossfading());
    auto tail = sineBlock (0.3f, 120);
    auto tailRight = tail;
    b.run (tail, tailRight);
    EXPECT_FALSE (b.bank.isCrossfading());

    // Selecting what is already heard changes nothing.
    b.bank.select ({ 1, 0, 0 });
    EXPECT_FALSE (b.bank.isCrossfading());
}

TEST (MuSlotBank, NewSlotStartsFromTheAudibleState)
{
    Bank b;
    auto left = sineBlock (3.0f, 9600);
    auto right = left;
    b.run (left, right);
    const double before = b.bank.meters().controlVolts;
    ASSERT_GT (before, 1.0);

    b.bank.select ({ 1, 0, 1 });   // Dual Mono: the cloned stages keep their charged timing network
    EXPECT_EQ (b.bank.meters().controlVolts, before);
}

TEST (MuSlotBank, LinkedCompressesBothChannelsAlike)
{
    const auto run = [] (int channelMode)
    {
        Bank b ({ 1, 0, channelMode });
        auto left = sineBlock (3.0f, 48000);
        auto right = sineBlock (0.01f, 48000, 700.0);
        b.run (left, right);
        return std::pair { -b.bank.stage (0, 0).gainReductionDb(), -b.bank.stage (0, 1).gainReductionDb() };
    };

    const auto [linkedLeft, linkedRight] = run (0);
    EXPECT_GT (linkedLeft, 3.0);
    EXPECT_NEAR (linkedRight, linkedLeft, 0.1) << "the quiet right channel follows the loud left";

    const auto [dualLeft, dualRight] = run (1);
    EXPECT_GT (dualLeft, 3.0);
    EXPECT_LT (dualRight, 0.1) << "Dual Mono keeps the channels apart";
}

TEST (MuSlotBank, MidSideOnAMonoBusIsDualMonoOnTheLeft)
{
    std::vector<float> none;
    auto midSide = sineBlock (2.0f, 24000);
    auto dual = midSide;

    Bank ms ({ 1, 0, 2 });
    Bank dm ({ 1, 0, 1 });
    ms.run (midSide, none);
    dm.run (dual, none);

    EXPECT_EQ (midSide, dual);
    EXPECT_GT (-ms.bank.stage (0, 0).gainReductionDb(), 1.0) << "the test signal compresses";
}

TEST (MuSlotBank, MidSideCompressesMidAndSideApart)
{
    // A mono (mid-only) signal leaves the side stage idle; the output stays mono.
    Bank b ({ 1, 0, 2 });
    auto left = sineBlock (3.0f, 24000);
    auto right = left;
    b.run (left, right);

    EXPECT_GT (-b.bank.stage (0, 0).gainReductionDb(), 3.0);
    EXPECT_LT (-b.bank.stage (0, 1).gainReductionDb(), 0.1);

    double largestSide = 0.0;
    for (size_t i = 0; i < left.size(); ++i)
        largestSide = std::max (largestSide, (double) std::abs (left[i] - right[i]));
    EXPECT_LT (largestSide, 1.0e-3);
}

TEST (MuSlotBank, OutputLevelDoesNotDependOnCalibrationWithoutCompression)
{
    // Quiet enough that neither drive compresses: the stages see 2 x cal times the input and
    // their output is scaled back by as much.
    std::vector<float> none;
    const auto level = [&] (float calibration)
    {
        Bank b ({}, calibration);
        auto x = sineBlock (0.002f, 19200);
        b.run (x, none);
        return peakOf (x, 9600);
    };

    const double unity = level (1.0f);
    EXPECT_NEAR (unity, 0.002, 0.0001);
    EXPECT_NEAR (level (3.0f) / unity, 1.0, 0.01);

    // Loud input: the higher drive compresses more, so the output comes out lower.
    const auto loud = [&] (float calibration)
    {
        Bank b ({}, calibration);
        auto x = sineBlock (1.0f, 48000);
        b.run (x, none);
        return peakOf (x, 38400);
    };

    EXPECT_LT (loud (3.0f), loud (1.0f) * 0.8);
}

TEST (MuSlotBank, BroadcastCompressesHarderThanMastering)
{
    std::vector<float> none;
    const auto reduction = [&] (int mode)
    {
        Bank b ({ 1, mode, 1 });
        auto x = sineBlock (0.3f, 48000);
        b.run (x, none);
        return b.bank.meters().gainReductionDb;
    };

    EXPECT_GT (reduction (1), reduction (0) + 2.0);
}

TEST (MuSlotBank, GridCurrentShowsOnlyWhenTheGridsAreDrivenPositive)
{
    std::vector<float> none;
    Bank quiet;
    auto q = sineBlock (0.1f, 4800);
    quiet.run (q, none);
    EXPECT_EQ (quiet.bank.meters().peakGridCurrent, 0.0);

    // A hot bias and a sudden loud onset: the grids conduct before the sidechain pulls them down.
    MuSlotControls hot;
    hot.bias = 1.0f;
    MuSlotBank crunch;
    crunch.prepare (rate, {}, hot, 1.0f);
    auto c = sineBlock (2.0f, 512);
    const std::vector<float> supply (256, 1.0f);
    crunch.process (c.data(), nullptr, 512, supply.data(), 256, factor);
    EXPECT_GT (crunch.meters().peakGridCurrent, 2.5e-5);
}

TEST (MuSlotBank, EachSupplyValueCoversItsOwnOversampledSamples)
{
    // The supply comes at the host rate: supply value k belongs to processed samples
    // k * factor .. k * factor + factor - 1, across chunk boundaries. A sag from host sample 100
    // on must leave every processed sample before 200 as it was and change the ones from 200 on.
    std::vector<float> steady (256, 1.0f), sagging (256, 1.0f);
    std::fill (sagging.begin() + 100, sagging.end(), 0.7f);

    for (const bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo);
        MuSlotBank a, b;
        a.prepare (rate, {}, {}, 1.0f);
        b.prepare (rate, {}, {}, 1.0f);
        auto la = sineBlock (1.0f, 512), ra = sineBlock (0.8f, 512);
        auto lb = la, rb = ra;
        a.process (la.data(), stereo ? ra.data() : nullptr, 512, steady.data(), 256, factor);
        b.process (lb.data(), stereo ? rb.data() : nullptr, 512, sagging.data(), 256, factor);

        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (la[(size_t) i], lb[(size_t) i]) << i;

        EXPECT_NE (la[200], lb[200]) << "the sag reaches the tubes on its first processed sample";
    }
}

TEST (MuSlotBank, AMonoBusIsItsFirstStageScaledBackByItsGainAfterEachSample)
{
    // The bias glides through the block, so the gain that scales each sample back changes from
    // sample to sample; blocks of 100 cut the bank's chunks at odd places.
    MuSlotBank bank;
    bank.prepare (rate, {}, {}, 1.0f);
    MuSlotControls hot;
    hot.bias = 0.6f;
    bank.applySettings (hot);
    MuStage alone = bank.stage (0, 0);
    ASSERT_NE (alone.gridBias, alone.gridBiasTarget);

    auto x = sineBlock (0.8f, 1000);
    const auto input = x;
    const std::vector<float> supply (50, 0.97f);

    for (int start = 0; start < 1000; start += 100)
        bank.process (x.data() + start, nullptr, 100, supply.data(), 50, factor);

    for (std::size_t i = 0; i < x.size(); ++i)
    {
        alone.supplyFactor = 0.97f;
        const double y = alone.process (2.0 * input[i]);
        ASSERT_EQ (x[i], (float) (y * (1.0 / alone.smallSignalGain) / 2.0)) << i;
    }
}
