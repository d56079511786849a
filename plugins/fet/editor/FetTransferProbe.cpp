#include "FetTransferProbe.h"

namespace jx::fet
{
FetTransferProbe::FetTransferProbe()
{
    channel.prepare (probeRate);
}

juce::String FetTransferProbe::makeKey (const FetSettings& s, float cal)
{
    const auto flag = [] (bool b) { return juce::String (b ? "1" : "0"); };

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

    std::array<double, numLevels> levels {}, outputs {};

    for (int i = 0; i < numLevels; ++i)
        levels[(size_t) i] = -60.0 + 2.0 * i;

    measureTransferCurve (channel, levels.data(), outputs.data(), numLevels, 2.0 * cal);

    juce::Array<juce::var> in, out;

    for (int i = 0; i < numLevels; ++i)
    {
        in.add (levels[(size_t) i]);
        out.add (outputs[(size_t) i]);
    }

    const auto snapped = snapFetSettings (settings);
    juce::DynamicObject::Ptr effective (new juce::DynamicObject());
    effective->setProperty ("ratio", snapped.ratio);
    effective->setProperty ("thresh", snapped.thresh);
    effective->setProperty ("attack", snapped.attack);
    effective->setProperty ("release", snapped.release);
    effective->setProperty ("gaterel", snapped.gaterel);

    juce::DynamicObject::Ptr payload (new juce::DynamicObject());
    payload->setProperty ("in", in);
    payload->setProperty ("out", out);
    payload->setProperty ("effective", effective.get());
    return juce::var (payload.get());
}

void FetTransferProbe::measureTransferCurve (const FetChannel& channel, const double* levelsDb, double* outDb,
                                             int count, double scale)
{
    // The compression law alone: no side-chain filtering, no colour stage.
    auto circuit = channel.activeCircuit();
    circuit.detector.highPassHz = 0.0;
    circuit.detector.highPassCoef = 0.0;
    circuit.detector.emphasisOn = false;
    circuit.detector.control = 0.0;
    circuit.precision.levelDb = -120.0;
    circuit.precision.reductionDb = 0.0;
    circuit.colour = 0.0;
    circuit.colourTarget = 0.0;

    const auto sr = probeRate;
    const auto window = (int) (sr * 2.0 / 1000.0);
    const auto safeScale = scale > 0.0 && std::isfinite (scale) ? scale : 2.0;

    for (int i = 0; i < count; ++i)
    {
        const auto amplitude = std::pow (10.0, levelsDb[i] / 20.0) * safeScale;
        const auto length = (int) ((i == 0 ? 0.12 : 0.05) * sr);
        double peak = 0.0;

        for (int j = 0; j < length; ++j)
        {
            const auto y = circuit.process (amplitude * std::sin (juce::MathConstants<double>::twoPi * 1000.0 * j / sr));

            if (j >= length - window)
                peak = std::max (peak, std::abs (y));
        }

        outDb[i] = 20.0 * std::log10 (std::max (peak / safeScale, 1e-12));
    }
}
} // namespace jx::fet
