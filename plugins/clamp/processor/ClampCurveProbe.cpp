/*
 * Sweeps private compressor slots on the probe thread and hands the curves to readers. For each
 * measurement the live controls are read afresh, and the finished curve is stored through publish,
 * the counterpart of the readPublished that curves copies under.
 */
#include "ClampCurveProbe.h"

namespace jx::clamp
{
namespace
{
std::vector<CurveProbeThread::Curve> slotCurves()
{
    std::vector<CurveProbeThread::Curve> curves;
    for (const auto* prefix : { "c1", "c2", "c3" })
        curves.push_back ({ { { prefix }, { "cal", "unit", "pair" }, false }, CurveWatch::Timing::onceStill });
    return curves;
}
} // namespace

ClampCurveProbe::ClampCurveProbe (const juce::AudioProcessor& processor, const std::atomic<double>& hostRate,
                                  ReadControls reader)
    : CurveProbeThread ("JX Clamp curve probe", processor, hostRate, slotCurves()),
      readControls (std::move (reader))
{
    // Started last, since the thread uses readControls and this class's overrides.
    startProbe();
}

ClampCurveProbe::~ClampCurveProbe()
{
    // Stopped here, before the slots and results the thread works on are destroyed.
    stopProbe();
}

std::array<strip::TransferCurve, numSlots> ClampCurveProbe::curves() const
{
    std::array<strip::TransferCurve, numSlots> copy {};
    readPublished ([&] { copy = results; });
    return copy;
}

void ClampCurveProbe::prepareEngines (double sampleRate)
{
    for (auto& slot : probeSlots)
        slot.prepare (sampleRate, strip::transfer_sweep::blockSize, 1);
}

void ClampCurveProbe::measure (int slot, double sampleRate)
{
    strip::CompSlotControls controls;
    readControls (slot, controls);

    const auto curve = strip::measureTransfer (probeSlots[(size_t) slot], controls, sampleRate,
                                               [this] { return shouldExit(); });
    // A sweep that yields no curve, as when the thread is told to exit, leaves the slot's previous
    // result standing.
    if (curve)
        publish (slot, [&] { results[(size_t) slot] = *curve; });
}
} // namespace jx::clamp
