/*
 * Feeds the same sine to two compressors, one in a fake rack whose supply sags to half with ripple
 * on top and one alone, and measures the largest difference between their outputs. This is done
 * with the colour stage off and then on, with fresh processors each time but the same rack.
 */
#include "OptoTestHarness.h"

#include "tests/chassis/ChassisTestSupport.h"

#include <cstdlib>

namespace jx::test
{
namespace
{
// The rack's sag and mains ripple reach the audio only through the amplifier's rail.
TEST (OptoSupply, RackSupplyReachesTheAudioOnlyThroughTheColourStage)
{
    const char* nameSpace = std::getenv ("JX_CHASSIS_NAMESPACE");
    ASSERT_NE (nameSpace, nullptr);
    FakeRack rack (nameSpace, 1);
    ASSERT_TRUE (rack.isOpen());
    rack.runIdle();
    chassis::store (rack.header().sagGain, 0.5f);
    chassis::store (rack.header().rippleLevel, 0.5f);
    chassis::store (rack.header().mainsHz, int32_t (50));

    for (const bool colour : { false, true })
    {
        OptoHarness inRack, alone;
        for (auto* unit : { &inRack, &alone })
        {
            unit->set ("coloron", colour ? 1.0f : 0.0f);
            unit->set ("thd", 100.0f);
            unit->set ("gain", 12.0f);
        }
        alone.set ("chassis", 2.0f);   // a frame without a rack
        inRack.prepare();
        alone.prepare();

        // A silent 480 samples (0.01 s at 48 kHz) come first, because the rack's order is set from
        // the slot index, which is checked and read after this run.
        inRack.run (0.01, 0.0f);
        alone.run (0.01, 0.0f);
        ASSERT_GE (inRack.processor.getChassisClient().getSlotIndex(), 0);
        rack.setOrder ({ inRack.processor.getChassisClient().getSlotIndex() });
        rack.beat();

        const auto heard = inRack.run (0.3, 0.7f);
        const auto reference = alone.run (0.3, 0.7f);
        // Without this check the colour-off pass could also succeed because the sag had not
        // arrived.
        EXPECT_FLOAT_EQ (inRack.processor.supplyGain.load(), 0.5f);

        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < heard.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (heard.getSample (ch, i) - reference.getSample (ch, i)));

        if (colour)
            EXPECT_GT (largest, 1.0e-3f) << "the sagging, rippling rail drives the amplifier harder";
        else
            EXPECT_EQ (largest, 0.0f) << "without the colour stage the supply changes nothing";
    }
}
} // namespace
} // namespace jx::test
