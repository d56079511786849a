#include "CurveTransferProbe.h"

namespace jx::ostrel
{
CurveTransferProbe::CurveTransferProbe()
{
    channel.prepare (probeRate);
}

juce::String CurveTransferProbe::makeKey (const CurveSettings& s, float cal)
{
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

    std::array<double, numLevels> levels {}, outputs {};

    for (int i = 0; i < numLevels; ++i)
        levels[(size_t) i] = -60.0 + 2.0 * i;

    measureTransferCurve (channel, levels.data(), outputs.data(), numLevels, 2.0 * (double) cal);

    juce::Array<juce::var> in, out;

    for (int i = 0; i < numLevels; ++i)
    {
        in.add (levels[(size_t) i]);
        out.add (outputs[(size_t) i]);
    }

    juce::DynamicObject::Ptr payload (new juce::DynamicObject());
    payload->setProperty ("in", in);
    payload->setProperty ("out", out);
    payload->setProperty ("effective", effectiveValues (settings));
    return juce::var (payload.get());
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

    const auto sr = probeRate;
    const auto window = (int) (2.0 * sr / 1000.0);
    const auto safeScale = scale > 0.0 && std::isfinite (scale) ? scale : 2.0;

    for (int i = 0; i < count; ++i)
    {
        const auto amplitude = std::pow (10.0, levelsDb[i] / 20.0) * safeScale;
        const auto length = (int) ((i == 0 ? 0.12 : 0.05) * sr);
        double peak = 0.0;

        for (int j = 0; j < length; ++j)
        {
            const auto y = state.processSample (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * j / sr),
                                                0.0, 0.0);

            if (j >= length - window)
                peak = std::max (peak, std::abs (y));
        }

        outDb[i] = 20.0 * std::log10 (std::max (peak / safeScale, 1e-12));
    }
}

juce::var CurveTransferProbe::effectiveValues (const CurveSettings& settings)
{
    const auto s = sanitised (settings);
    const auto& row = curveTable[(std::size_t) curveIndexFor (s.ratioIndex, s.british)];

    juce::DynamicObject::Ptr effective (new juce::DynamicObject());
    effective->setProperty ("attackms", effectiveAttackMs (row, s.attack));
    effective->setProperty ("releases", effectiveReleaseSeconds (row, s.release, s.british, s.ratioIndex));
    effective->setProperty ("ratio", ratioForSlope (row.slope));
    return juce::var (effective.get());
}
} // namespace jx::ostrel
