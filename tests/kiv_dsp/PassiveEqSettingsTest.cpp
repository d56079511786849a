/*
 * Checks how equaliser settings are cleaned and compared. normalised() returns a corrected copy,
 * with out-of-range numbers clamped and non-finite ones replaced by a neutral value, and
 * sameStructure() tells whether two settings differ in more than their continuous controls. Both
 * tests start from default-constructed settings and change fields from there.
 */
#include "plugins/kiv/dsp/PassiveEqSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using jx::kiv::PassiveEqSettings;

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST (PassiveEqSettings, NormalisationClampsAndNeutralisesNonFiniteValues)
{
    PassiveEqSettings s;
    s.lowBoost = nan;
    s.bandwidth = nan;
    s.highBoost = 3.0;
    s.midDip = -1.0;
    // Infinity is replaced by the neutral 1.0, not clamped to the upper limit: the finite 9.0
    // further down gives 4.0.
    s.core = std::numeric_limits<double>::infinity();
    s.pairDrift = nan;
    s.lowFreq = -4;
    s.highFreq = 99;
    s.midDipFreq = 11;
    s.unit = 0;
    s.termination = 7;
    s.feedback = -1;
    const auto n = s.normalised();
    EXPECT_EQ (n.lowBoost, 0.0);
    EXPECT_EQ (n.bandwidth, 0.5);
    EXPECT_EQ (n.highBoost, 1.0);
    EXPECT_EQ (n.midDip, 0.0);
    EXPECT_EQ (n.core, 1.0);
    EXPECT_EQ (n.pairDrift, 0.0);
    EXPECT_EQ (n.lowFreq, 0);
    EXPECT_EQ (n.highFreq, 6);
    EXPECT_EQ (n.midDipFreq, 10);
    EXPECT_EQ (n.unit, 1);
    EXPECT_EQ (n.termination, 2);
    EXPECT_EQ (n.feedback, 0);

    s.core = 9.0;
    EXPECT_EQ (s.normalised().core, 4.0);
}

TEST (PassiveEqSettings, PotsAreNotStructureButSelectorsSwitchesAndCoarseDriftAre)
{
    const PassiveEqSettings base;
    // Applies one edit to a fresh copy of the defaults, so edits do not add up. An edit shows as a
    // change only if its value differs from the default.
    const auto changed = [&] (auto edit) {
        PassiveEqSettings s = base;
        edit (s);
        return ! s.sameStructure (base);
    };
    EXPECT_FALSE (changed ([] (auto& s) { s.lowBoost = 1.0; s.bandwidth = 0.1; s.core = 3.0; s.midDip = 0.4; }));
    // Drift counts in steps of 1/64: 0.4 of a step still compares as none, a whole step as a
    // change.
    EXPECT_FALSE (changed ([] (auto& s) { s.pairDrift = 0.4 / 64.0; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.pairDrift = 1.0 / 64.0; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.lowFreq = 0; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.midDipFreq = 9; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.unit = 4; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.termination = 1; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.feedback = 0; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.colorOn = false; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.serviceMod500 = true; }));
    EXPECT_TRUE (changed ([] (auto& s) { s.secondChannel = true; }));
}
} // namespace
