/*
 * Turns ten parameter values into the curve message for the page. They are read as one plain
 * array, so a single comparison with the cache decides whether to measure. readSettings then gives
 * each position its meaning, so its indices and the order in readCurveValues must change together.
 */
#include "OptoTransferProbe.h"

#include "plugins/opto/processor/OptolithAudioProcessor.h"

namespace jx::opto
{
namespace
{
// peakreduction, mode, model, attack, tail, gain, mix, unit, output, cal
std::array<float, 10> readCurveValues (const OptolithAudioProcessor& processor)
{
    const auto& p = processor.values();
    return { p.plain (param ("peakreduction")), p.plain (param ("mode")), p.plain (param ("model")),
             p.plain (param ("attack")), p.plain (param ("tail")), p.plain (param ("gain")),
             p.plain (param ("mix")), p.plain (param ("unit")), p.plain (param ("output")),
             p.plain (param ("cal")) };
}
} // namespace

OptoCurveSettings OptoTransferProbe::readSettings (const OptolithAudioProcessor& processor)
{
    const auto v = readCurveValues (processor);
    OptoCurveSettings s;
    s.peakReduction = v[0];
    // Switches arrive as floats, 0 or 1, so the midpoint decides.
    s.limit = v[1] > 0.5f;
    s.fastModel = v[2] > 0.5f;
    s.attack = v[3];
    s.tail = v[4];
    s.gainDb = v[5];
    s.mix = v[6];
    s.unit = (int) v[7];
    s.outputDb = v[8];
    s.calibration = v[9];
    return s;
}

std::optional<juce::var> OptoTransferProbe::update (const OptolithAudioProcessor& processor, bool force)
{
    const auto values = readCurveValues (processor);

    if (! force && values == cache)
        return std::nullopt;

    // A forced call refreshes the cache too, so the next unforced call does not measure the same
    // values again.
    cache = values;
    return toPayload (measureOptoTransferCurve (readSettings (processor)));
}

juce::var OptoTransferProbe::toPayload (const OptoTransferCurve& curve)
{
    juce::Array<juce::var> points;
    points.ensureStorageAllocated ((int) curve.size());

    for (const double value : curve)
        points.add (value);

    return points;
}
} // namespace jx::opto
