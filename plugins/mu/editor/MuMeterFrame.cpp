#include "MuMeterFrame.h"

#include "plugins/mu/processor/VariMuProcessor.h"

namespace jx::mu
{
juce::var makeMuMeterFrame (const VariMuProcessor& processor)
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("gr", (double) processor.meterGr.load());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    frame->setProperty ("cv", (double) processor.meterCv.load());
    frame->setProperty ("bite", (double) processor.meterBite.load());
    return juce::var (frame.get());
}
} // namespace jx::mu
