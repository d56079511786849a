#include "CurveMeterFrame.h"

#include "plugins/ostrel/processor/CurveCompProcessor.h"

namespace jx::ostrel
{
juce::var makeCurveMeterFrame (const CurveCompProcessor& processor, int32_t& lastAttackSequence)
{
    const auto& transients = processor.transientMeters();
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());

    frame->setProperty ("gr", (double) processor.meterGr.load());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    frame->setProperty ("cell", (double) processor.meterCell.load());
    frame->setProperty ("dist", (double) processor.meterDist.load());
    frame->setProperty ("det", (double) processor.meterDet.load());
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
} // namespace jx::ostrel
