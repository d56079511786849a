#pragma once

#include "plugins/clamp/dsp/ChainTables.h"
#include "plugins/strip/dsp/CompSlot.h"
#include "plugins/strip/dsp/CompTransferSweep.h"
#include "shell/processor/CurveProbeThread.h"

#include <functional>

namespace jx::clamp
{
/**
    Measures each slot's static transfer curve for the page, on private slots of its own. A slot
    is swept once its settings (every parameter with its prefix, plus "cal", "unit" and "pair")
    have held still for one pass, so a control being moved is not swept at every pass; opening an
    editor (enable) measures all three again.
*/
class ClampCurveProbe : public CurveProbeThread
{
public:
    /** Fills slot k's controls from the live parameters (rail 1). */
    using ReadControls = std::function<void (int, strip::CompSlotControls&)>;

    ClampCurveProbe (const juce::AudioProcessor& processor, const std::atomic<double>& hostRate,
                     ReadControls readControls);
    ~ClampCurveProbe() override;

    /** Each slot's last measured curve (all zero before its first measurement); any thread. */
    std::array<strip::TransferCurve, numSlots> curves() const;

private:
    void prepareEngines (double sampleRate) override;
    void measure (int slot, double sampleRate) override;

    ReadControls readControls;
    std::array<strip::CompSlot, numSlots> probeSlots;   // probe thread only
    std::array<strip::TransferCurve, numSlots> results {};
};
} // namespace jx::clamp
