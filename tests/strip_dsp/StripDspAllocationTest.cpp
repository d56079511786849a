#include "plugins/strip/dsp/ClipGuard.h"
#include "plugins/strip/dsp/StripGate.h"
#include "plugins/strip/dsp/SupplySag.h"
#include "plugins/strip/dsp/TiltFilter.h"
#include "plugins/strip/dsp/VcaEngine.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace
{
using namespace jx::strip;

// After prepare nothing allocates: not configure with every setting moving (law, cell, unit,
// pair, side chain, rail), not loud input, not the frame stages.
TEST (StripDspAllocation, NothingAllocatesAfterPrepare)
{
    auto engine = std::make_unique<VcaEngine>();
    CompSlotControls c;
    engine->prepare (48000.0, 512, 2);
    engine->prepareOutputPad (12);
    StripGate gate;
    gate.prepare (48000.0);
    TiltFilter tilt;
    tilt.prepare (48000.0);
    SupplySag sag;
    sag.prepare (48000.0);
    ClipGuard clip;
    clip.prepare (48000.0);
    jx::LinearRamp clipRamp (1.0f);
    std::vector<float> left (512), right (512);
    const float levels[] = { 0.5f, 0.2f, 0.9f };

    jx::test::AllocationCounter counter;
    for (int b = 0; b < 60; ++b)
    {
        c.vcamodel = b % 2;
        c.vcacell = (b / 3) % 2;
        c.unit = 1 + b % 8;
        c.pair = (float) (b % 5) / 4.0f;
        c.vcaschpf = b % 4;
        c.rail = 0.5f + 0.01f * (float) b;
        c.cal = 1.0f + (float) (b % 3);
        engine->configure (c);
        for (int i = 0; i < 512; ++i)
            right[(size_t) i] = -(left[(size_t) i] = (float) (4.0 * std::sin (2.0 * std::numbers::pi * 60.0 * (b * 512 + i) / 48000.0)));
        float* block[] = { left.data(), right.data() };
        engine->process (block, 2, 512);
        if (b % 10 == 9)
            engine->reset();

        gate.configure (true, -40.0, b % 2, 100.0);
        gate.process (left.data(), right.data(), 512);
        tilt.setTilt ((double) (b % 13) - 6.0);
        tilt.process (left.data(), right.data(), 512);
        sag.amount = 0.5;
        sag.sagDepth = 2.0;
        for (int i = 0; i < 512; ++i)
            sag.process (levels, 3);
        stageBleed (sag, b % 4, left.data(), right.data(), 512);
        clip.configure (-1.0, b % 2 == 0);
        clip.process (left.data(), right.data(), 512, clipRamp);
    }
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
