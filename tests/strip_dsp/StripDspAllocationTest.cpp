#include "plugins/strip/dsp/ClipGuard.h"
#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/EqSlot.h"
#include "plugins/strip/dsp/PreSlot.h"
#include "plugins/strip/dsp/StripGate.h"
#include "plugins/strip/dsp/SupplySag.h"
#include "plugins/strip/dsp/TiltFilter.h"
#include "plugins/strip/dsp/VcaEngine.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

namespace
{
// A slot allocates nothing after prepare: engine changes in and out of fades (each activation
// resets an engine), in/out fades, units, pair, models, rail and calibration moving, broken input.
using namespace jx::strip;

TEST (StripDspAllocation, CompSlotNothingAllocatesAfterPrepare)
{
    auto slot = std::make_unique<CompSlot>();
    CompSlotControls c;
    slot->setControls (c);
    slot->prepare (48000.0, 512, 2);
    std::vector<float> left (512), right (512);
    const int engines[] = { 0, 2, 1, 3, 0, 0, 2, 3, 1, 1 };

    jx::test::AllocationCounter counter;
    for (int b = 0; b < 120; ++b)
    {
        c.model = engines[b % 10];
        c.in = b % 17 != 16;
        c.unit = 1 + (b / 7) % 8;
        c.mumode = (b / 11) % 2;
        c.optomodel = (b / 13) % 2;
        c.fetmodel = (b / 5) % 4;
        c.pair = (float) (b % 5) / 4.0f;
        c.rail = 0.8f + 0.01f * (float) (b % 20);
        c.cal = 1.0f + (float) (b % 3);
        slot->setControls (c);
        for (int i = 0; i < 512; ++i)
            right[(size_t) i] = -(left[(size_t) i] = (float) (0.8 * std::sin (2.0 * std::numbers::pi * 90.0 * (b * 512 + i) / 48000.0)));
        if (b % 23 == 22)
            left[7] = std::numeric_limits<float>::quiet_NaN();
        slot->process (left.data(), b % 9 == 8 ? nullptr : right.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0);
}
} // namespace

namespace
{
using namespace jx::strip;

// The EQ slot allocates nothing after prepare (the passive engine is created there): engine
// changes in and out of fades, the slot switched out and back, models, dynamic bands, passive
// selectors, units, calibration and drives moving, mono calls and broken input.
TEST (StripDspAllocation, EqSlotNothingAllocatesAfterPrepare)
{
    auto slot = std::make_unique<EqSlot>();
    EqSlotControls c;
    slot->prepare (48000.0, 512, 2);
    std::vector<float> left (512), right (512);

    jx::test::AllocationCounter counter;
    slot->setControls (c);   // the first configuration after prepare
    for (int b = 0; b < 120; ++b)
    {
        c.eqmodel = (b / 3) % 2;
        c.eqin = b % 19 < 15;
        c.vzmodel = (b / 7) % 5;
        c.bands[(size_t) (b % 4)].dyn = b % 2 == 0;
        c.bands[(size_t) (b % 4)].shape = b % 5;
        c.kiveqplowfreq = b % 4;
        c.kivmeqdipfreq = b % 11;
        c.kivdrive = (float) (b % 25);
        c.unit = 1 + (b / 11) % 8;
        c.cal = 1.0f + (float) (b % 3);
        c.rail = 0.8f + 0.01f * (float) (b % 30);
        slot->setControls (c);
        for (int i = 0; i < 512; ++i)
            right[(size_t) i] = -(left[(size_t) i] = (float) (0.8 * std::sin (2.0 * std::numbers::pi * 90.0 * (b * 512 + i) / 48000.0)));
        if (b % 23 == 22)
            left[7] = std::numeric_limits<float>::quiet_NaN();
        slot->process (left.data(), b % 9 == 8 ? nullptr : right.data(), 512);
    }
    EXPECT_EQ (counter.count(), 0);
}

// The preamp slot allocates nothing after prepare: identity changes in and out of fades, every
// law, pad, polarity and in/out glides, mono calls, blocks longer than prepared, broken input.
TEST (StripDspAllocation, PreSlotNothingAllocatesAfterPrepare)
{
    auto slot = std::make_unique<PreSlot>();
    PreSlotControls c;
    slot->prepare (44100.0, 512, 2);
    std::vector<float> left (600), right (600);

    jx::test::AllocationCounter counter;
    slot->setControls (c);   // the first call
    for (int b = 0; b < 120; ++b)
    {
        c.premodel = (b / 2) % 5;
        c.presource = (b / 5) % 2;
        c.prez = (b / 13) % 2;
        c.pregain = (float) (b % 9) * 8.0f;
        c.prepad = b % 7 == 3;
        c.prephase = b % 11 > 5;
        c.prein = b % 17 != 16;
        c.unit = 1 + (b / 3) % 8;
        c.rail = 0.8f + 0.01f * (float) (b % 30);
        slot->setControls (c);
        for (int i = 0; i < 600; ++i)
            right[(size_t) i] = -(left[(size_t) i] = (float) (0.8 * std::sin (2.0 * std::numbers::pi * 90.0 * (b * 512 + i) / 44100.0)));
        if (b % 23 == 22)
            left[7] = std::numeric_limits<float>::quiet_NaN();
        slot->process (left.data(), b % 9 == 8 ? nullptr : right.data(), b % 10 == 0 ? 600 : 512);
    }
    EXPECT_EQ (counter.count(), 0);
}
} // namespace
