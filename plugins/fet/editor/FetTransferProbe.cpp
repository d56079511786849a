/*
 * Measures the compression curve for the editor on a private channel and packs it for the page. A
 * text key made from the settings decides whether to measure at all; if it changed, the channel
 * takes the new settings and a stripped copy of its circuit is driven with bursts. The probe keeps
 * the key and the channel between calls.
 */
#include "FetTransferProbe.h"

namespace jx::fet
{
FetTransferProbe::FetTransferProbe()
{
    // The same rate is passed to measureBursts, so the circuit's timing and the test tones agree.
    channel.prepare (probeRate);
}

juce::String FetTransferProbe::makeKey (const FetSettings& s, float cal)
{
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };

    // Rounding sets how small a change triggers a measurement: calibrations 1.001 and 1.004 both
    // read 1.00 and keep the old curve. The settings schpf, scemph and coloron are absent because
    // the measurement turns off filter, emphasis and colour. A new setting that shapes the curve
    // must be added here, or the page keeps a stale one.
    return juce::StringArray {
        juce::String (cal, 2),
        juce::String (s.model),
        flag (s.rev),
        flag (s.r4) + flag (s.r8) + flag (s.r12) + flag (s.r20),
        juce::String (s.ratio, 2),
        juce::String (s.thresh, 1),
        juce::String (s.bias, 2),
        juce::String (s.knee),
        flag (s.dirty),
        flag (s.atkoff),
        flag (s.limiter),
        flag (s.gateon),
        flag (s.gatemode),
        juce::String (s.gatethresh, 1),
        juce::String (s.attack, 3),
        juce::String (s.release),
        juce::String (s.gaterel),
    }.joinIntoString ("|");
}

std::optional<juce::var> FetTransferProbe::update (const FetSettings& settings, float cal)
{
    auto key = makeKey (settings, cal);

    if (key == transferKey)
        return std::nullopt;

    transferKey = std::move (key);
    channel.update (settings);

    const auto levels = transfer::sweepLevels();
    std::array<double, numLevels> outputs {};
    // Circuits see twice the calibration in volts per full scale, so calibration 1 gives a scale
    // of 2.
    measureTransferCurve (channel, levels.data(), outputs.data(), numLevels, 2.0 * cal);

    // The payload carries the snapped values, which can differ from the raw settings.
    const auto snapped = snapFetSettings (settings);
    juce::DynamicObject::Ptr effective (new juce::DynamicObject());
    effective->setProperty ("ratio", snapped.ratio);
    effective->setProperty ("thresh", snapped.thresh);
    effective->setProperty ("attack", snapped.attack);
    effective->setProperty ("release", snapped.release);
    effective->setProperty ("gaterel", snapped.gaterel);

    return transfer::payload (levels, outputs, juce::var (effective.get()));
}

void FetTransferProbe::measureTransferCurve (const FetChannel& channel, const double* levelsDb, double* outDb,
                                             int count, double scale)
{
    // The compression law alone: no side-chain filtering, no colour stage.
    auto circuit = channel.activeCircuit();
    // The changes touch only the local copy, so the channel keeps its own filter and colour
    // settings. Clearing the detector control and level memory starts each sweep from rest,
    // independent of what the channel ran before.
    circuit.detector.highPassHz = 0.0;
    circuit.detector.highPassCoef = 0.0;
    circuit.detector.emphasisOn = false;
    circuit.detector.control = 0.0;
    circuit.precision.levelDb = -120.0;
    circuit.precision.reductionDb = 0.0;
    circuit.colour = 0.0;
    circuit.colourTarget = 0.0;

    transfer::measureBursts ([&circuit] (double x) { return circuit.process (x); }, levelsDb, outDb, count, scale,
                             probeRate);
}
} // namespace jx::fet
