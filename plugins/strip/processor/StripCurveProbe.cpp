/*
 * Measures the strip's EQ and compressor curves on a background thread, using slots of its own so
 * that the audio path is not touched. The base thread prepares the engines and calls measure with
 * a curve's index; each measurement reads the live controls, runs a sweep and publishes the
 * result, which curves() copies out for the editor.
 */
#include "StripCurveProbe.h"

namespace jx::strip
{
namespace
{
std::vector<CurveProbeThread::Curve> stripCurves()
{
    using Timing = CurveWatch::Timing;
    // The order must match CurveIndex, since measure gets an entry's position as its index. IDs
    // match by their beginning: "vz" covers both "vzdrive" and "vzb1freq".
    return {
        { { { "vz", "kiv", "tilt", "eqmodel", "eqin", "cal", "unit", "pair" } }, Timing::atOnce },
        // "mu" also takes the utility IDs that begin with it.
        { { { "opto", "mu", "fet", "vca", "compmodel", "compin", "cal", "unit", "pair" } }, Timing::onceStill },
    };
}
} // namespace

StripCurveProbe::StripCurveProbe (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& parameters,
                                  ReadControls read, const std::atomic<double>& hostRate)
    : CurveProbeThread ("JX Strip curve probe", processor, hostRate, stripCurves()),
      readControls (std::move (read)),
      tiltDb (parameters.getRawParameterValue ("tilt")),
      eqSlot (std::make_unique<EqSlot>()),
      compSlot (std::make_unique<CompSlot>())
{
    // Comes last because the thread uses the slots and the overrides, which must exist before it
    // runs.
    startProbe();
}

StripCurveProbe::~StripCurveProbe()
{
    // The thread must end here, before the slots are destroyed and the overrides it calls are
    // gone.
    stopProbe();
}

StripCurveProbe::Curves StripCurveProbe::curves() const
{
    Curves copy;
    readPublished ([&] { copy = published; });
    return copy;
}

void StripCurveProbe::prepareEngines (double sampleRate)
{
    // Preparing is the one step a stop request cannot cut short; asking between the slots
    // halves the wait.
    compSlot->prepare (sampleRate, transfer_sweep::blockSize, 1);
    if (shouldExit())
        return;
    eqSlot->prepare (sampleRate, EqResponseSweep::blockSize, 1);
    tilt.setTilt (0.0);
    tilt.prepare (sampleRate);
}

void StripCurveProbe::measure (int index, double sampleRate)
{
    if (index == eqCurve)
        measureEq (sampleRate);
    else
        measureComp (sampleRate);
}

void StripCurveProbe::measureEq (double sampleRate)
{
    EqSlot::Controls eq;
    CompSlot::Controls comp;
    if (readControls)
        readControls (eq, comp);

    const auto tiltNow = tiltDb != nullptr ? (double) tiltDb->load() : 0.0;
    const auto response = eqSweep.measure (*eqSlot, tilt, eq, tiltNow, sampleRate, [this] { return shouldExit(); });
    // A sweep cut short by a stop request returns nothing, and the last published curve stays in
    // place.
    if (response)
        publish (eqCurve, [&] { published.eq = *response; });
}

void StripCurveProbe::measureComp (double sampleRate)
{
    // readControls fills both records in one call; only the compressor's is used here.
    EqSlot::Controls eq;
    CompSlot::Controls comp;
    if (readControls)
        readControls (eq, comp);

    const auto curve = measureTransfer (*compSlot, comp, sampleRate, [this] { return shouldExit(); });
    if (curve)
        publish (compCurve, [&] { published.comp = *curve; });
}
} // namespace jx::strip
