/*
 * Checks the frequency response and the component values of the equaliser's two networks. The
 * tests fill a PassiveEqSettings, have makeChannel build a channel from it, then read the level at
 * a frequency through responseDb or look straight at the capacitors, cores and resistors. No audio
 * is run. Settings reach the circuit inside makeChannel, so a changed setting needs a new channel.
 * The last test covers the decibel conversion alone.
 */
#include "KivTestChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace jx::kiv;
using jx::kiv::test::makeChannel;
using jx::kiv::test::responseDb;

namespace
{
TEST (EqNetworks, FlatWithPotsAtZeroForEveryTermination)
{
    for (int termination = 0; termination < 3; ++termination)
    {
        PassiveEqSettings s;
        s.termination = termination;
        const auto c = makeChannel (s);
        // Steps by ratio, not by hertz, so low and high octaves get equal weight: 78 points from
        // 15 Hz up.
        for (double hz = 15.0; hz <= 24000.0; hz *= 1.1)
            EXPECT_NEAR (responseDb (*c, hz), 0.0, 0.01) << "termination " << termination << " at " << hz << " Hz";
    }
}

struct Characteristic
{
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*set) (PassiveEqSettings&);
    double hz, db;
};

class CharacteristicValues : public ::testing::TestWithParam<Characteristic>
{
};

TEST_P (CharacteristicValues, MatchTheMeasuredUnit)
{
    const auto& c = GetParam();
    PassiveEqSettings s;
    c.set (s);
    EXPECT_NEAR (responseDb (*makeChannel (s), c.hz), c.db, 0.06);
}

INSTANTIATE_TEST_SUITE_P (
    Controls, CharacteristicValues,
    ::testing::Values (
        Characteristic { "lowBoostAt60", [] (PassiveEqSettings& s) { s.lowBoost = 1.0; }, 60.0, 13.3 },
        Characteristic { "lowBoostAt20", [] (PassiveEqSettings& s) { s.lowBoost = 1.0; }, 20.0, 15.9 },
        Characteristic { "lowAtten", [] (PassiveEqSettings& s) { s.lowAtten = 1.0; }, 60.0, -18.2 },
        Characteristic { "highBoost", [] (PassiveEqSettings& s) { s.highBoost = 1.0; }, 10000.0, 13.0 },
        Characteristic { "highAtten", [] (PassiveEqSettings& s) { s.highAtten = 1.0; }, 10000.0, -16.1 },
        Characteristic { "dip", [] (PassiveEqSettings& s) { s.midDip = 1.0; }, 1000.0, -11.5 },
        Characteristic { "highPeak", [] (PassiveEqSettings& s) { s.midHighPeak = 1.0; }, 3690.0, 8.5 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (EqNetworks, LowSelectorDoesNothingWhileBothLowPotsAreAtZero)
{
    PassiveEqSettings s;
    // Gives the curve some shape, so the comparison is not merely between flat responses.
    s.highBoost = 0.6;
    const auto reference = makeChannel (s);
    for (int lowFreq = 0; lowFreq < 4; ++lowFreq)
    {
        s.lowFreq = lowFreq;
        const auto c = makeChannel (s);
        for (double hz : { 20.0, 60.0, 200.0 })
            EXPECT_NEAR (responseDb (*c, hz), responseDb (*reference, hz), 1.0e-4) << lowFreq;
    }
}

TEST (EqNetworks, ServiceModificationMovesOnlyThe500Position)
{
    for (int lowFreq : { 2, 3 })
    {
        PassiveEqSettings s;
        s.midLowPeak = 1.0;
        s.midLowFreq = lowFreq;
        const auto plain = makeChannel (s);
        s.serviceMod500 = true;
        const auto modified = makeChannel (s);
        // Compares two truths: position 3 must keep exactly the same capacitor, while position 2
        // must get a different one.
        EXPECT_EQ (modified->midNetwork.capacitors[0].value == plain->midNetwork.capacitors[0].value, lowFreq == 3);
        if (lowFreq == 2)
            EXPECT_DOUBLE_EQ (modified->midNetwork.capacitors[0].value, 4.7e-7);
    }
}

TEST (EqNetworks, ABiggerCoreLowersTheFieldPerAmpere)
{
    PassiveEqSettings s;
    s.core = 1.0;
    const auto small = makeChannel (s);
    // The channel built before keeps its own core; this affects the next makeChannel only.
    s.core = 2.0;
    const auto big = makeChannel (s);
    EXPECT_LT (big->programNetwork.inductor.fieldPerAmp, small->programNetwork.inductor.fieldPerAmp);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT (big->midNetwork.cores[(size_t) i].fieldPerAmp, small->midNetwork.cores[(size_t) i].fieldPerAmp);
}

TEST (EqNetworks, ResistancesNeverDropBelowAMilliohm)
{
    PassiveEqSettings s;
    s.highBoost = 1.0;   // R1 = 0
    s.highAtten = 1.0;   // R4 = 0
    const auto c = makeChannel (s);
    for (int i = 0; i < c->programNetwork.resistorCount; ++i)
        EXPECT_GE (c->programNetwork.resistors[(size_t) i].ohms, 0.001);
    // A resistance of zero could turn up here as a division by zero, hence the check on the whole
    // response as well.
    EXPECT_TRUE (std::isfinite (responseDb (*c, 1000.0)));
}

TEST (ResponseLevel, NaNAndNothingLandOnTheFloor)
{
    // NaN compares unequal even to itself, so equality here proves that the floor itself came
    // back.
    EXPECT_EQ (responseLevelDb (std::numeric_limits<double>::quiet_NaN()), responseFloorDb);
    EXPECT_EQ (responseLevelDb (0.0), responseFloorDb);
    EXPECT_NEAR (responseLevelDb (10.0), 20.0, 1.0e-12);
}
} // namespace
