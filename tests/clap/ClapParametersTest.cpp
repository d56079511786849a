// How CLAP hosts see parameters of each kind, over a bare processor.
#include "ParameterOwner.h"
#include "shell/clap/ClapParameters.h"

#include <gtest/gtest.h>

namespace
{
using jx::clap::ClapParameters;
using jx::test::ParameterOwner;

TEST (ClapParameters, ChoiceTextTakesOnlyTheChoicesOwnLabelsOrIndices)
{
    ParameterOwner owner;
    const ClapParameters params (owner);
    const auto* model = params.find (*owner.model);
    ASSERT_NE (model, nullptr);

    // Labels and indices meet in the same value: "germanium" and "2" both give 2.0. Padding around
    // a label is tolerated, but an index outside 0 to 2, such as "3" or "-1", must give no value
    // and not be clamped to the nearest choice.
    const struct
    {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        { "Crush 760", 1.0 },
        { "germanium", 2.0 },
        { " FET 76 ", 0.0 },
        { "2", 2.0 },
        { "3", std::nullopt },
        { "Bogus", std::nullopt },
        { "-1", std::nullopt },
        { "99999999", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ClapParameters::fromText (*model, c.text), c.value) << c.text;
}
} // namespace
