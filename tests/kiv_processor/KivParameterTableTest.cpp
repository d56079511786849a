/*
 * Checks the parameters of a processor left at its defaults or changed by a few set() calls,
 * without playing audio: the skew of the ranges, the match between the two banks, and how plain
 * values turn into the engine settings that readSettings() returns. Its argument picks the bank,
 * false for A and true for B.
 */
#include "KivTestHarness.h"

namespace jx::test
{
namespace
{
struct SkewCase
{
    const char* id;
    // log (0.5) / log (p), where p is the centre value's place in the range from 0 to 1. For p =
    // 0.2 that is about 0.431, and 0.2 to that power is 0.5, so the centre sits at half travel. A
    // skew of 1 is a linear range.
    double expectedSkew;
};

class KivSkew : public ::testing::TestWithParam<SkewCase> {};

// Bank B's ids are made from these by adding "b", so a control added to both banks has to be
// listed here to be compared.
const std::vector<const char*> bankAIds { "eqpin", "eqplowboost", "eqplowatten", "eqplowfreq", "eqphiboost",
                                          "eqpbandwidth", "eqphifreq", "eqphiatten", "eqphiattenfreq", "meqin",
                                          "meqlowpeak", "meqlowfreq", "meqdip", "meqdipfreq", "meqhipeak", "meqhifreq" };
} // namespace

TEST_P (KivSkew, FollowsTheCentreFormula)
{
    KivHarness h;
    auto* p = dynamic_cast<juce::AudioParameterFloat*> (h.host.parameter (GetParam().id));
    ASSERT_NE (p, nullptr);
    EXPECT_NEAR (p->range.skew, GetParam().expectedSkew, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Kiv, KivSkew,
                          ::testing::Values (SkewCase { "core", std::log (0.5) / std::log (0.2) },
                                             SkewCase { "cal", std::log (0.5) / std::log (0.366) },
                                             SkewCase { "draw", std::log (0.5) / std::log (1.0 / 3.0) },
                                             SkewCase { "drive", 1.0 }, SkewCase { "input", 1.0 },
                                             SkewCase { "eqplowboostb", 1.0 }),
                          [] (const auto& testCase) { return std::string (testCase.param.id); });

TEST (KivParameters, BankBTwinsBankAWithSuffixedIdsAndNames)
{
    KivHarness h;
    for (const auto* id : bankAIds)
    {
        const auto* a = h.host.parameter (id);
        const auto* b = h.host.parameter (juce::String (id) + "b");
        ASSERT_NE (a, nullptr) << id;
        ASSERT_NE (b, nullptr) << id;
        EXPECT_EQ (b->getName (64), a->getName (64) + " (B)");
        // Defaults are normalised to 0..1 here, so they only say something about plain values
        // along with the range checks below.
        EXPECT_EQ (b->getDefaultValue(), a->getDefaultValue()) << id;
        EXPECT_EQ (b->getNormalisableRange().start, a->getNormalisableRange().start) << id;
        EXPECT_EQ (b->getNormalisableRange().end, a->getNormalisableRange().end) << id;
        EXPECT_EQ (b->getNumSteps(), a->getNumSteps()) << id;
    }
}

TEST (KivParameters, DefaultsGiveANeutralLinkedUnit)
{
    KivHarness h;
    const auto a = h.processor.readSettings (false);
    // A default-constructed settings object is the yardstick for the structure; the pots and
    // switches are checked one by one after it.
    const jx::kiv::PassiveEqSettings neutral;
    EXPECT_TRUE (a.sameStructure (neutral));
    for (double pot : { a.lowBoost, a.lowAtten, a.highBoost, a.highAtten, a.midLowPeak, a.midDip, a.midHighPeak })
        EXPECT_EQ (pot, 0.0);
    EXPECT_EQ (a.bandwidth, 0.5);
    EXPECT_NEAR (a.core, 1.0, 1.0e-6);
    EXPECT_TRUE (a.programOn && a.midOn && a.colorOn);
    EXPECT_EQ (h.host.get ("channelmode"), 0.0f);
    EXPECT_EQ (h.host.get ("drive"), 0.0f);
    EXPECT_EQ (h.host.get ("cal"), 1.0f);

    const auto b = h.processor.readSettings (true);
    EXPECT_TRUE (b.secondChannel);
    EXPECT_FALSE (a.secondChannel);
}

TEST (KivParameters, PotsEnterTheEngineAsTenthsAndBankBReadsItsOwnIds)
{
    KivHarness h;
    h.set ("eqplowboost", 7.0f);
    h.set ("meqdipfreqb", 9.0f);
    h.set ("meqdipb", 2.5f);
    h.set ("unit", 6.0f);

    const auto a = h.processor.readSettings (false);
    // Each bank is changed where the other keeps its default, so a mix-up shows both ways. Pots
    // are divided by ten (7.0 reads as 0.7), while the frequency choices arrive as whole indices:
    // 9 for bank B against the untouched 4 of bank A.
    const auto b = h.processor.readSettings (true);
    EXPECT_NEAR (a.lowBoost, 0.7, 1.0e-6);
    EXPECT_EQ (b.lowBoost, 0.0);
    EXPECT_EQ (a.midDipFreq, 4);
    EXPECT_EQ (b.midDipFreq, 9);
    EXPECT_NEAR (b.midDip, 0.25, 1.0e-6);
    EXPECT_EQ (a.unit, 6);
    EXPECT_EQ (b.unit, 6);   // the shared controls reach both banks
}
} // namespace jx::test
