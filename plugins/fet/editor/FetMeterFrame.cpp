#include "FetMeterFrame.h"

#include "plugins/fet/processor/FetCompProcessor.h"

namespace jx::fet
{
juce::var makeFetMeterFrame (const FetCompProcessor& processor, int32_t& lastAttackSequence)
{
    const auto& transients = processor.transientMeters();
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());

    frame->setProperty ("gr", (double) processor.meterGr.load());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    frame->setProperty ("fet", (double) processor.meterFet.load());
    frame->setProperty ("stg", (double) processor.meterStage.load());
    frame->setProperty ("flux", (double) processor.meterFlux.load());
    frame->setProperty ("gate", (double) processor.meterGate.load());
    frame->setProperty ("snap", (double) transients.meterSnap.load());
    frame->setProperty ("hits", (int) transients.hitCount.load());
    frame->setProperty ("rail", (double) processor.supplyGain.load());

    // The array is complete once the sequence announcing it has moved.
    const auto sequence = transients.scopeSequence.load (std::memory_order_acquire);

    if (sequence != lastAttackSequence)
    {
        lastAttackSequence = sequence;
        juce::Array<juce::var> scope;

        for (const auto value : transients.attackScope)
            scope.add ((double) value);

        frame->setProperty ("atkscope", scope);
        frame->setProperty ("atkspan", (double) transients.attackSpanMs.load());
        frame->setProperty ("atkms", (double) transients.attackMs);
    }

    return juce::var (frame.get());
}
} // namespace jx::fet
