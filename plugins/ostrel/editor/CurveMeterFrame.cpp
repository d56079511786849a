/*
 * Builds the object one editor tick sends to the page, from the shared unit readings, the
 * processor's atomics and the transient meters.
 */
#include "CurveMeterFrame.h"

#include "plugins/ostrel/processor/CurveCompProcessor.h"
#include "shell/editor/MeterFrame.h"

namespace jx::ostrel
{
juce::var makeCurveMeterFrame (const CurveCompProcessor& processor, int32_t& lastAttackSequence)
{
    // Each atomic is loaded on its own, so one frame can mix readings of neighbouring blocks.
    auto frame = makeUnitMeterFrame (processor);
    frame->setProperty ("cell", (double) processor.meterCell.load());
    frame->setProperty ("dist", (double) processor.meterDist.load());
    frame->setProperty ("det", (double) processor.meterDet.load());
    frame->setProperty ("rail", (double) processor.supplyGain.load());
    addTransientMeters (*frame, processor.transientMeters(), lastAttackSequence);
    return juce::var (frame.get());
}
} // namespace jx::ostrel
