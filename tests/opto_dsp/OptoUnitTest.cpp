/*
 * Checks how a unit number turns into cell constants and how a stereo pair is derived from two
 * units. Pointers to members let the loops treat the constants as lists, split into those that
 * vary by unit and those that keep their defaults. The cases first pin what optoUnitConstants()
 * and optoPartnerUnit() return, then check the two cells that applyOptoUnit() fills.
 */
#include "plugins/opto/dsp/OptoCell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace jx::opto;

namespace
{
using Member = double OptoCellConstants::*;

// The nine scattered constants, in the order the unit model draws them.
constexpr std::array<Member, 9> scattered {
    &OptoCellConstants::generationGain, &OptoCellConstants::slowRelaxation, &OptoCellConstants::recombinationRate,
    &OptoCellConstants::trapCapture,    &OptoCellConstants::trapCapacity,   &OptoCellConstants::trapRelease,
    &OptoCellConstants::shuntResistance, &OptoCellConstants::lightThreshold, &OptoCellConstants::lightExponent,
};

// These must equal the defaults whatever the unit. A constant added to OptoCellConstants is not
// compared until it joins one of the two lists.
constexpr std::array<Member, 8> fixed {
    &OptoCellConstants::fastWeight,     &OptoCellConstants::slowWeight,      &OptoCellConstants::slowOffset,
    &OptoCellConstants::trapScale,      &OptoCellConstants::trapCaptureCap,  &OptoCellConstants::darkConductance,
    &OptoCellConstants::seriesResistance, &OptoCellConstants::dividerResistance,
};

// Compares exactly, without a tolerance, so a constant that is merely close counts as different.
bool sameConstants (const OptoCellConstants& a, const OptoCellConstants& b)
{
    for (auto m : scattered)
        if (a.*m != b.*m)
            return false;
    for (auto m : fixed)
        if (a.*m != b.*m)
            return false;
    return true;
}

TEST (OptoUnit, ReferenceUnitAndBelowKeepTheDefaults)
{
    for (const int unit : { 1, 0, -3 })
        EXPECT_TRUE (sameConstants (optoUnitConstants (unit), OptoCellConstants {})) << unit;
}

TEST (OptoUnit, ScatterMultipliesTheNineConstantsOnly)
{
    struct Case { int unit; std::array<double, 9> factors; };
    const Case cases[] = {
        { 2, { 0.7613, 1.0133, 1.3924, 1.3902, 1.0432, 1.1597, 1.3489, 1.0603, 1.0192 } },
        { 6, { 1.3449, 0.9657, 0.7556, 0.7565, 0.9808, 0.8227, 0.7635, 0.9757, 0.9889 } },
    };
    const OptoCellConstants reference;

    for (const auto& c : cases)
    {
        const auto constants = optoUnitConstants (c.unit);

        // The factors are given to four decimals, an error of up to 0.00005, and the tolerance
        // sits just above that.
        for (size_t i = 0; i < scattered.size(); ++i)
            EXPECT_NEAR (constants.*scattered[i] / reference.*scattered[i], c.factors[i], 0.00006)
                << "unit " << c.unit << ", constant " << i;

        for (auto m : fixed)
            EXPECT_EQ (constants.*m, reference.*m);

        EXPECT_TRUE (sameConstants (constants, optoUnitConstants (c.unit))) << "a unit always sounds the same";
    }
}

TEST (OptoUnit, EveryUnitStaysWithinItsSpread)
{
    const OptoCellConstants reference;
    // Same order as scattered. The bounds are symmetric as ratios: a spread of 0.4 allows factors
    // from 1 / 1.4 = 0.714 up to 1.4.
    const double spreads[] = { 0.4, 0.3, 0.4, 0.4, 0.4, 0.3, 0.4, 0.3, 0.1 };

    for (int unit = 2; unit <= 8; ++unit)
        for (size_t i = 0; i < scattered.size(); ++i)
        {
            const double factor = optoUnitConstants (unit).*scattered[i] / reference.*scattered[i];
            EXPECT_GE (factor, 1.0 / (1.0 + spreads[i]) - 1.0e-12) << unit;
            EXPECT_LE (factor, 1.0 + spreads[i] + 1.0e-12) << unit;
        }
}

TEST (OptoUnit, PartnerIsTwoUnitsOnWrappingAtEight)
{
    // Two on from 7 would be 9, which wraps to 1; 8 wraps to 2.
    const int partners[] = { 3, 4, 5, 6, 7, 8, 1, 2 };

    for (int unit = 1; unit <= 8; ++unit)
        EXPECT_EQ (optoPartnerUnit (unit), partners[unit - 1]) << unit;
}

TEST (OptoUnit, RightCellDriftsGeometricallyTowardsThePartner)
{
    struct Case { int unit; double pair; int rightLike; };
    // The pair amount is held to 0..1: -1 acts like 0 and leaves unit 3 alone, 2.5 acts like 1 and
    // takes unit 4 all the way to its partner 6.
    const Case exact[] = {
        { 3, 0.0, 3 }, { 3, -1.0, 3 }, { 7, 1.0, 1 }, { 8, 1.0, 2 }, { 4, 2.5, 6 },
    };

    for (const auto& c : exact)
    {
        OptoCell left, right;
        right.trapCharge = 0.5;   // state is not the unit model's business
        applyOptoUnit (left, right, c.unit, c.pair);
        EXPECT_TRUE (sameConstants (left.constants, optoUnitConstants (c.unit))) << c.unit;
        EXPECT_TRUE (sameConstants (right.constants, optoUnitConstants (c.rightLike))) << c.unit << " pair " << c.pair;
        EXPECT_EQ (right.trapCharge, 0.5);
    }

    OptoCell left, right;
    applyOptoUnit (left, right, 5, 0.5);
    const auto own = optoUnitConstants (5);
    const auto partner = optoUnitConstants (7);

    // Halfway between the units in the geometric sense is the square root of the product. The
    // tolerance is relative to the constant's own size.
    for (auto m : scattered)
        EXPECT_NEAR (right.constants.*m, std::sqrt (own.*m * partner.*m), 1.0e-9 * own.*m);
    for (auto m : fixed)
        EXPECT_EQ (right.constants.*m, own.*m);
}

TEST (OptoUnit, NotANumberPairKeepsBothCellsOnTheOwnUnit)
{
    OptoCell left, right;
    // A NaN must count as no drift; let into the blend, it would turn the scattered constants into
    // NaN.
    applyOptoUnit (left, right, 4, std::nan (""));
    EXPECT_TRUE (sameConstants (right.constants, optoUnitConstants (4)));
}
} // namespace
