/*
 * Checks which parameters a ParameterHash picks and when its fingerprint moves. A selection holds
 * ID prefixes, exact IDs and a flag for mixing the IDs into the hash; compute then reads the
 * present values of the chosen parameters from the processor. The tests compare fingerprints with
 * each other and never with a fixed number, so the hash formula may change freely.
 */
#include "ProbeTestProcessor.h"
#include "shell/processor/ParameterHash.h"

#include <gtest/gtest.h>

using jx::ParameterHash;
using jx::ParameterSelection;
using jx::strip::test::ProbeTestProcessor;

TEST (ParameterHash, PicksTheParametersByPrefixAndExactId)
{
    ProbeTestProcessor processor;
    // Matches fetthresh, compmodel and compin. The next line swaps the comp prefix for three exact
    // IDs, giving 1 + 3 = 4.
    EXPECT_EQ (ParameterHash (processor, { { "fet", "comp" } }).numParameters(), 3);
    EXPECT_EQ (ParameterHash (processor, { { "fet" }, { "cal", "unit", "pair" } }).numParameters(), 4);
    // As a prefix, ca finds cal; as an exact ID, uni finds nothing although unit begins with it.
    EXPECT_EQ (ParameterHash (processor, { { "ca" }, { "uni" } }).numParameters(), 1);   // exact means exact
}

struct ChangeCase
{
    const char* name;
    const char* id;
    float value;
    bool moves;   // the fingerprint over "vz", "tilt" and exactly "cal" moves
};

class ParameterHashChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P (ParameterHashChange, MovesOnlyWithTheSelectedParameters)
{
    ProbeTestProcessor processor;
    const ParameterHash hash (processor, { { "vz", "tilt" }, { "cal" } });
    const auto before = hash.compute();

    processor.set (GetParam().id, GetParam().value);
    EXPECT_EQ (hash.compute() != before, GetParam().moves);
}

// Each value differs from the parameter's default, so a row expecting false shows that the
// parameter is ignored, not that nothing was changed.
INSTANTIATE_TEST_SUITE_P (Parameters, ParameterHashChange,
                          ::testing::Values (ChangeCase { "BandGain", "vzb1gain", 6.0f, true },
                                             ChangeCase { "Tilt", "tilt", -2.0f, true },
                                             ChangeCase { "Cal", "cal", 2.0f, true },
                                             ChangeCase { "Unit", "unit", 3.0f, false },
                                             ChangeCase { "Output", "output", 6.0f, false },
                                             ChangeCase { "Threshold", "fetthresh", -10.0f, false }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (ParameterHash, DependsOnlyOnThePresentValues)
{
    ProbeTestProcessor processor;
    const ParameterHash hash (processor, { { "fet", "comp" } });
    const auto start = hash.compute();
    processor.set ("fetthresh", -40.0f);
    EXPECT_NE (hash.compute(), start);
    // Back to the default of -24, so the fingerprint must return too and keep no trace of the
    // detour.
    processor.set ("fetthresh", -24.0f);
    EXPECT_EQ (hash.compute(), start);
}

// With IDs mixed in, two parameters at the same position of their ranges differ; without, only
// the values count (the three-slot compressor's per-slot fingerprints).
TEST (ParameterHash, MixesInTheIdsOnlyWhenAsked)
{
    ProbeTestProcessor processor;
    // Input and output share the range -24 to 24, so 0 puts both at 0.5 of their range and only
    // their IDs can tell them apart.
    processor.set ("output", 0.0f);
    processor.set ("input", 0.0f);
    const auto of = [&] (const char* prefix, bool mixIds) { return ParameterHash (processor, { { prefix }, {}, mixIds }).compute(); };

    EXPECT_NE (of ("input", true), of ("output", true));
    EXPECT_EQ (of ("input", false), of ("output", false));
}
