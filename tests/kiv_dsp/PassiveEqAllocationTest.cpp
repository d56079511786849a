#include "plugins/kiv/dsp/PassiveEqEngine.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
// After construction nothing allocates: not prepare (the shared tables exist by then), not a
// structural change with its copy of the whole circuit, not loud saturating input.
TEST (PassiveEqAllocation, NothingAllocatesAfterConstruction)
{
    auto engine = std::make_unique<jx::kiv::PassiveEqEngine>();
    jx::kiv::PassiveEqSettings s;

    jx::test::AllocationCounter counter;
    engine->prepare (48000.0);
    engine->setParameters (s);
    for (int block = 0; block < 40; ++block)
    {
        s.lowBoost = (block % 5) / 4.0;
        s.lowFreq = block % 4;
        s.midDipFreq = (block * 3) % 11;
        s.colorOn = block % 7 != 0;
        engine->setParameters (s);
        engine->setSupply (0.9);
        for (int i = 0; i < 512; ++i)
        {
            double l = 8.0 * std::sin (2.0 * std::numbers::pi * 40.0 * (block * 512 + i) / 48000.0), r = -l;
            engine->process (l, r, 2);
        }
    }
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
