#include "plugins/vz/dsp/VersatileEqEngine.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace
{
// Nothing allocates once the engine exists: not prepare, not ramps, crossfades and their
// restarts, dynamic redesigns or the line stage.
TEST (VersatileEqAllocation, NothingAllocatesAfterConstruction)
{
    auto engine = std::make_unique<jx::vz::VersatileEqEngine>();
    jx::vz::VersatileEqSettings s;
    s.bands[1].dynamic = true;
    s.bands[1].gain = -9.0f;

    jx::test::AllocationCounter counter;
    engine->prepare (48000.0, 512, 1);
    for (int block = 0; block < 40; ++block)
    {
        s.model = block % 5;
        s.bands[0].gain = (float) (block % 7);
        s.supply = 0.9f + 0.01f * (float) (block % 3);
        s.highPass.on = block % 3 == 0;
        engine->configure (s);
        for (int i = 0; i < 512; ++i)
            (void) engine->process (0.5 * std::sin (2.0 * std::numbers::pi * 440.0 * (block * 512 + i) / 48000.0));
    }
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
