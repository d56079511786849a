/*
 * Builds one meter frame for the page by adding the FET's own readings and the transient meters to
 * the shared unit frame.
 */
#include "FetMeterFrame.h"

#include "plugins/fet/processor/FetCompProcessor.h"
#include "shell/editor/MeterFrame.h"

namespace jx::fet
{
juce::var makeFetMeterFrame (const FetCompProcessor& processor, int32_t& lastAttackSequence)
{
    auto frame = makeUnitMeterFrame (processor);
    // These are separate atomic loads, so one frame may mix readings of two neighbouring blocks.
    frame->setProperty ("fet", (double) processor.meterFet.load());
    frame->setProperty ("stg", (double) processor.meterStage.load());
    frame->setProperty ("flux", (double) processor.meterFlux.load());
    frame->setProperty ("gate", (double) processor.meterGate.load());
    frame->setProperty ("rail", (double) processor.supplyGain.load());
    addTransientMeters (*frame, processor.transientMeters(), lastAttackSequence);
    return juce::var (frame.get());
}
} // namespace jx::fet
