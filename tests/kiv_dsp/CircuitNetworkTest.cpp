#include "plugins/kiv/dsp/CircuitNetwork.h"
#include "plugins/kiv/dsp/EqNetworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>

using jx::kiv::CircuitNetwork;

namespace
{
constexpr double rate = 48000.0;

// Series R from the input (node 1) to node 2, C from node 2 to ground; output at node 2.
CircuitNetwork lowPass (double ohms, double farad)
{
    CircuitNetwork n;
    n.nodeCount = 2;
    n.inputNode = 1;
    n.outputNode = 2;
    n.rate = rate;
    n.addResistor (1, 2, ohms);
    n.addCapacitor (2, 0, farad);
    n.resetState();
    n.build();
    return n;
}

TEST (CircuitNetwork, OneResistorCarriesTheSourceVoltageAndCurrent)
{
    CircuitNetwork n;
    n.nodeCount = 1;
    n.inputNode = 1;
    n.addResistor (1, 0, 250.0);
    n.resetState();
    n.build();
    for (double vin : { 1.0, -2.5, 0.0, 1.0e-3 })
    {
        n.step (vin);
        EXPECT_DOUBLE_EQ (n.x[0], vin);
        EXPECT_DOUBLE_EQ (n.x[1], -vin / 250.0);
    }
}

TEST (CircuitNetwork, CompanionConductancesFollowTheTrapezoidalRule)
{
    CircuitNetwork n;
    n.nodeCount = 2;
    n.rate = rate;
    n.addResistor (1, 2, 100.0);
    n.addCapacitor (2, 0, 1.0e-6);
    n.addInductor (2, 0, 0.5);
    n.build();
    EXPECT_DOUBLE_EQ (n.capacitors[0].conductance, 2.0 * 1.0e-6 * rate);
    EXPECT_DOUBLE_EQ (n.inductors[0].conductance, 1.0 / (2.0 * 0.5 * rate));
}

TEST (CircuitNetwork, RcLowPassIsTheBilinearTransformOfItsAnalogueFilter)
{
    const double r = 1000.0, c = 1.0e-7;
    auto full = lowPass (r, c);
    auto reduced = lowPass (r, c);

    // H(s) = 1 / (1 + s RC) with s = 2 fs (1 - z^-1) / (1 + z^-1).
    const double k = 2.0 * rate * r * c;
    const double b = 1.0 / (1.0 + k), a1 = (1.0 - k) / (1.0 + k);
    double xPrev = 0.0, yPrev = 0.0;

    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int i = 0; i < 4000; ++i)
    {
        const double x = noise (random);
        const double y = b * (x + xPrev) - a1 * yPrev;
        xPrev = x;
        yPrev = y;
        full.step (x);
        ASSERT_NEAR (full.x[1], y, 1.0e-9) << i;
        ASSERT_NEAR (reduced.stepToOutput (x), y, 1.0e-9) << i;
    }
}

TEST (CircuitNetwork, ChangingACapacitorKeepsItsVoltage)
{
    auto n = lowPass (1000.0, 1.0e-6);
    for (int i = 0; i < 2000; ++i)
        n.step (1.0);
    const double settled = n.x[1];

    n.capacitors[0].value = 4.7e-6;
    n.build();
    n.step (1.0);
    EXPECT_NEAR (n.x[1], settled, 1.0e-6);
    EXPECT_NEAR (n.capacitors[0].voltage, settled, 1.0e-6);
}

TEST (CircuitNetwork, ResponseAtMatchesTheAnalogueLowPass)
{
    const double r = 1000.0, c = 1.0e-7;
    const auto n = lowPass (r, c);
    for (double hz : { 10.0, 1591.55, 20000.0 })
    {
        const double wrc = 2.0 * std::numbers::pi * hz * r * c;
        EXPECT_NEAR (n.responseAt (hz, 2), 1.0 / std::sqrt (1.0 + wrc * wrc), 1.0e-12);
    }
    EXPECT_NEAR (n.responseAt (1000.0, 1), 1.0, 1.0e-12);
    EXPECT_TRUE (std::isnan (n.responseAt (1000.0, 3)));   // the source row is not a node
}

TEST (CircuitNetwork, ResponseOfASingularSystemIsNaN)
{
    CircuitNetwork n;
    n.nodeCount = 2;
    n.addResistor (1, 0, 100.0);
    n.addCapacitor (2, 0, 0.0);   // node 2 floats
    EXPECT_TRUE (std::isnan (n.responseAt (1000.0, 2)));
}

// The low-rank retune must give what a full rebuild gives, for every inductor changing at once,
// over the whole span the cores can reach (L0/50 .. 2 L0), with the states carried on.
TEST (CircuitNetwork, RetunedInductorsMatchAFullRebuild)
{
    jx::kiv::MidEqNetwork reference;
    reference.buildNetlist();
    reference.rate = rate;
    reference.lowPeak = 0.7;
    reference.dip = 0.4;
    reference.highPeak = 0.9;
    reference.dipFreq = 5;
    reference.updateValues();
    reference.resetState();
    reference.build();
    auto fast = reference;

    std::mt19937 random (3);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::uniform_real_distribution<double> spread (std::log (1.0 / 50.0), std::log (2.0));
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 7 == 0)
        {
            for (int l = 0; l < 3; ++l)
            {
                if (random() % 2 == 0)
                    continue;
                const double value = reference.nominalInductance (l) * std::exp (spread (random));
                reference.inductors[(size_t) l].value = value;
                fast.inductors[(size_t) l].value = value;
            }
            reference.build();
            fast.retuneInductors();
        }
        const double x = noise (random);
        reference.step (x);
        const double y = fast.stepToOutput (x);
        ASSERT_NEAR (y, reference.x[jx::kiv::networkOutputNode - 1], 1.0e-9) << i;
        for (int l = 0; l < 3; ++l)
            ASSERT_NEAR (fast.inductors[(size_t) l].current, reference.inductors[(size_t) l].current, 1.0e-12) << i;
    }
}
// Pots gliding change adjustable resistors, which rebuild corrects for instead of factoring anew:
// within rounding of a full build, with the inductors moving as well, and a full build again when
// a pot moved too far from the last one (near its ends) or something else changed.
TEST (CircuitNetwork, CorrectedPotsMatchAFullRebuild)
{
    jx::kiv::ProgramEqNetwork reference;
    reference.buildNetlist();
    reference.rate = rate;
    reference.lowBoost = 0.3;
    reference.lowAtten = 0.6;
    reference.highBoost = 0.5;
    reference.bandwidth = 0.4;
    reference.highAtten = 0.2;
    reference.updateValues();
    reference.resetState();
    reference.build();
    auto fast = reference;

    std::mt19937 random (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::uniform_real_distribution<double> nudge (-0.01, 0.01);
    const auto pots = [] (jx::kiv::ProgramEqNetwork& n) {
        return std::array<double*, 5> { &n.lowBoost, &n.lowAtten, &n.highBoost, &n.bandwidth, &n.highAtten };
    };
    long long buildsBefore = fast.buildCount;
    for (int i = 0; i < 20000; ++i)
    {
        if (i % 16 == 0)
        {
            const int tick = i / 16;
            for (size_t p = 0; p < 5; ++p)
            {
                // Small glides, a jump to an end now and then (which must build anew).
                const double value = tick % 97 == 50 ? 1.0 : std::clamp (*pots (reference)[p] + nudge (random), 0.05, 0.95);
                *pots (reference)[p] = *pots (fast)[p] = value;
            }
            const double inductance = reference.nominalInductance() * (1.0 + 0.5 * noise (random));
            reference.inductors[0].value = fast.inductors[0].value = inductance;
            // updateValues would write the core's inductance: keep the moved one.
            const auto keep = [inductance] (jx::kiv::ProgramEqNetwork& n) {
                n.updateValues();
                n.inductors[0].value = inductance;
            };
            keep (reference);
            keep (fast);
            reference.build();
            fast.rebuild();
        }
        const double x = noise (random);
        reference.step (x);
        const double y = fast.stepToOutput (x);
        ASSERT_NEAR (y, reference.x[jx::kiv::networkOutputNode - 1], 1.0e-9) << i;
        ASSERT_NEAR (fast.inductors[0].current, reference.inductors[0].current, 1.0e-12) << i;
    }
    EXPECT_GT (fast.correctionCount, 1000);
    EXPECT_GT (fast.buildCount, buildsBefore);   // the jumps
    EXPECT_LT (fast.buildCount - buildsBefore, 100);

    // A capacitor change builds; the full solution (step) is there after corrections too.
    buildsBefore = fast.buildCount;
    reference.highFreq = fast.highFreq = 2;
    reference.highBoost = fast.highBoost = 0.45;
    reference.updateValues();
    fast.updateValues();
    reference.build();
    fast.rebuild();
    EXPECT_EQ (fast.buildCount, buildsBefore + 1);
    const long long correctionsBefore = fast.correctionCount;
    reference.highBoost = fast.highBoost = 0.5;
    reference.updateValues();
    fast.updateValues();
    reference.build();
    fast.rebuild();
    EXPECT_EQ (fast.correctionCount, correctionsBefore + 1);
    EXPECT_EQ (fast.buildCount, buildsBefore + 1);
    reference.step (0.5);
    fast.step (0.5);
    for (int node = 0; node <= fast.nodeCount; ++node)
        EXPECT_NEAR (fast.x[node], reference.x[node], 1.0e-9) << node;
}
} // namespace
