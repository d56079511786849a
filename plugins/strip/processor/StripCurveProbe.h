#pragma once

#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/CompTransferSweep.h"
#include "plugins/strip/dsp/EqSlot.h"
#include "plugins/strip/dsp/TiltFilter.h"
#include "plugins/strip/processor/EqResponseSweep.h"
#include "shell/processor/CurveProbeThread.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

namespace jx::strip
{
/**
    The strip's curve probe: measures, on private copies of the EQ and compressor slots, the
    response of the EQ slot followed by the tilt and the static transfer of the compressor slot,
    for the page's "curves" event. The EQ is measured at the pass after one of its parameters
    changed; the compressor, whose sweep is long, once its parameters have held for a pass.

    The processor constructs it after its parameter tree and its host-rate atomic (it starts at
    once and idles until an editor enables it) and so destroys it first. `readControls` fills both
    records from the live parameters at rail 1; it runs on the probe thread.
*/
class StripCurveProbe final : public CurveProbeThread
{
public:
    using ReadControls = std::function<void (EqSlot::Controls&, CompSlot::Controls&)>;

    enum CurveIndex { eqCurve = 0, compCurve = 1 };

    struct Curves
    {
        EqResponse eq;
        TransferCurve comp;
    };

    StripCurveProbe (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                     ReadControls readControls, const std::atomic<double>& hostRate);
    ~StripCurveProbe() override;

    /** The last published curves (zero before the first); any thread, after measurements() moved. */
    Curves curves() const;

private:
    void prepareEngines (double sampleRate) override;
    void measure (int index, double sampleRate) override;
    void measureEq (double sampleRate);
    void measureComp (double sampleRate);

    ReadControls readControls;
    const std::atomic<float>* tiltDb;   // null when the processor has no tilt
    std::unique_ptr<EqSlot> eqSlot;
    std::unique_ptr<CompSlot> compSlot;
    TiltFilter tilt;
    EqResponseSweep eqSweep;
    Curves published;
};
} // namespace jx::strip
