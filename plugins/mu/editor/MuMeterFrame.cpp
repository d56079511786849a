/*
 * Extends the shared unit meter frame with the control voltage and bite, loaded from the
 * processor's atomics at each call.
 */
#include "MuMeterFrame.h"

#include "plugins/mu/processor/VariMuProcessor.h"
#include "shell/editor/MeterFrame.h"

namespace jx::mu
{
juce::var makeMuMeterFrame (const VariMuProcessor& processor)
{
    auto frame = makeUnitMeterFrame (processor);
    frame->setProperty ("cv", (double) processor.meterCv.load());
    frame->setProperty ("bite", (double) processor.meterBite.load());
    return juce::var (frame.get());
}
} // namespace jx::mu
