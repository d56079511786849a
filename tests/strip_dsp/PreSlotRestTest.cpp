#include "StageRig.h"
#include "plugins/strip/dsp/PreSlot.h"

#include <gtest/gtest.h>

namespace jx::strip::test
{
namespace
{
// Switched out and faded, the preamp stage is only its delay; switched back in, the circuit
// starts afresh under the in ramp and plays as one that never stopped.
TEST (PreSlotRest, OutIsOnlyTheDelayAndBackInMatchesAStageThatNeverLeft)
{
    PreSlot::Controls controls;
    controls.pregain = 30.0f;
    StageRig<PreSlot> resting (controls), running (controls);
    const auto tone = sine (0.2, 220.0, 48000.0);
    const int latency = resting.slot->latency();

    resting.run (tone, 0.1);
    running.run (tone, 0.1);

    resting.controls.prein = false;
    resting.run (tone, 0.05);   // the 30 ms fade
    const int from = resting.position;
    const auto out = resting.run (tone, 0.2);
    running.run (tone, 0.25);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_EQ (out.left[i], tone (0, from + (int) i - latency)) << i;

    resting.controls.prein = true;
    const auto back = resting.run (tone, 0.3);
    const auto reference = running.run (tone, 0.3);
    EXPECT_LT (largestKink (back.left), 2.0 * largestKink (reference.left) + 1e-4);
    const size_t settled = back.left.size() / 2;
    EXPECT_NEAR (levelDb (back.left, settled), levelDb (reference.left, settled), 0.1);
}
} // namespace
} // namespace jx::strip::test
