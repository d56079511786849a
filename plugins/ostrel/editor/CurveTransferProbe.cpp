/*
 * Measures the static curve for the page. Settings become a text key; an unchanged key ends the
 * call early, while a new one loads the private channel, sweeps it and packs the levels with the
 * effective times and ratio. The sweep works on a copy of the channel's state, so measuring leaves
 * the channel itself unchanged.
 */
#include "CurveTransferProbe.h"

namespace jx::ostrel
{
CurveTransferProbe::CurveTransferProbe()
{
    channel.prepare (probeRate);
}

juce::String CurveTransferProbe::makeKey (const CurveSettings& s, float cal)
{
    // Values are compared as rounded here: cal 1.732 and 1.734 both read 1.73 and do not cause a
    // new sweep.
    return juce::StringArray {
        juce::String (cal, 2),
        juce::String (s.ratioIndex),
        juce::String (s.british ? "1" : "0"),
        juce::String (s.attack, 1),
        juce::String (s.release, 1),
    }.joinIntoString ("|");
}

std::optional<juce::var> CurveTransferProbe::update (const CurveSettings& settings, float cal)
{
    auto key = makeKey (settings, cal);

    if (key == transferKey)
        return std::nullopt;

    transferKey = std::move (key);
    channel.update (settings);

    const auto levels = transfer::sweepLevels();
    std::array<double, numLevels> outputs {};
    // With cal at 1.732, full scale stands for 3.464 volts.
    measureTransferCurve (channel, levels.data(), outputs.data(), numLevels, 2.0 * (double) cal);
    return transfer::payload (levels, outputs, effectiveValues (settings));
}

void CurveTransferProbe::measureTransferCurve (const CurveChannel& source, const double* levelsDb, double* outDb,
                                               int count, double scale)
{
    // The compression law alone: no side-chain filtering, no high-pass, no colour.
    auto state = source.activeState();
    state.detectorHighPass = false;
    state.detectorBand = false;
    state.audioHighPass = {};
    state.colour = {};
    state.gain = 1.0;
    state.memory = 0.0;

    // The state is captured by reference so that gain and memory carry over from one sample to the
    // next, as compression needs.
    transfer::measureBursts ([&state] (double x) { return state.processSample (x, 0.0, 0.0); }, levelsDb, outDb, count,
                             scale, probeRate);
}

juce::var CurveTransferProbe::effectiveValues (const CurveSettings& settings)
{
    const auto s = sanitised (settings);
    // The index comes from the sanitised copy, not from the raw settings, because it selects a
    // table row.
    const auto& row = curveTable[(std::size_t) curveIndexFor (s.ratioIndex, s.british)];

    juce::DynamicObject::Ptr effective (new juce::DynamicObject());
    effective->setProperty ("attackms", effectiveAttackMs (row, s.attack));
    effective->setProperty ("releases", effectiveReleaseSeconds (row, s.release, s.british, s.ratioIndex));
    effective->setProperty ("ratio", ratioForSlope (row.slope));
    return juce::var (effective.get());
}
} // namespace jx::ostrel
