/*
 * Copies meter values from the processing side into the property object an editor sends to its
 * page; makeUnitMeterFrame creates the frame and addTransientMeters extends it.
 */
#include "MeterFrame.h"

namespace jx
{
// Each value is loaded on its own, so one frame may mix readings from neighbouring blocks.
juce::DynamicObject::Ptr makeUnitMeterFrame (const UnitProcessor& processor)
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("gr", (double) processor.meterGr.load());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    return frame;
}

void addTransientMeters (juce::DynamicObject& frame, const TransientMeters& meters, int32_t& lastAttackSequence)
{
    frame.setProperty ("snap", (double) meters.meterSnap.load());
    frame.setProperty ("hits", (int) meters.hitCount.load());

    // The array is complete once the sequence announcing it has moved.
    const auto sequence = meters.scopeSequence.load (std::memory_order_acquire);

    // The caller keeps lastAttackSequence between frames; while it matches, the frame carries no
    // scope keys at all.
    if (sequence == lastAttackSequence)
        return;

    lastAttackSequence = sequence;
    juce::Array<juce::var> scope;

    for (const auto value : meters.attackScope)
        scope.add ((double) value);

    frame.setProperty ("atkscope", scope);
    frame.setProperty ("atkspan", (double) meters.attackSpanMs.load());
    frame.setProperty ("atkms", (double) meters.attackMs);
}
} // namespace jx
