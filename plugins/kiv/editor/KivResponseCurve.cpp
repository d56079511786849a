/*
 * Computes the editor's response curve from twenty control values. update() compares them with the
 * last set and, on a change or when forced, has solve() load them into a private channel and
 * evaluate its gain at each point. The channel is prepared once at a fixed 48 kHz, so the curve
 * does not follow the host's sample rate.
 */
#include "KivResponseCurve.h"

#include "plugins/kiv/dsp/PassiveEqResponse.h"

namespace jx::kiv
{
namespace
{
constexpr double curveRate = 48000.0;
}

KivResponseCurve::KivResponseCurve()
    : channel (std::make_unique<PassiveEqChannel>())
{
    channel->prepare (curveRate);
}

double KivResponseCurve::frequencyAt (int i) noexcept
{
    // i = 0 gives 15 Hz and i = 95 gives 15 * 1600 = 24000 Hz, half of curveRate; each point is
    // about 8 % above the last.
    return 15.0 * std::pow (1600.0, (double) i / (double) (pointCount - 1));
}

std::optional<juce::Array<juce::var>> KivResponseCurve::update (const Inputs& inputs, bool force)
{
    if (! force)
    {
        bool same = true;
        for (size_t i = 0; i < inputs.size(); ++i)
            same = same && juce::exactlyEqual (inputs[i], snapshot[i]);   // a NaN never equals: counts as a change

        if (same)
            return std::nullopt;
    }

    snapshot = inputs;
    return solve (inputs);
}

juce::Array<juce::var> KivResponseCurve::solve (const Inputs& in)
{
    // Knobs run 0 to 10 and the circuit takes 0 to 1, so 2.5 becomes 0.25. Non-finite values
    // become 0, as converting a NaN to int is undefined.
    const auto pot = [] (float v) { return std::isfinite (v) ? (double) v / 10.0 : 0.0; };
    const auto index = [] (float v) { return std::isfinite (v) ? (int) v : 0; };

    auto& c = *channel;
    c.setProgramControls (pot (in[0]), pot (in[1]), index (in[2]), pot (in[3]), pot (in[4]), index (in[5]),
                          pot (in[6]), index (in[7]));
    c.setMidControls (pot (in[8]), index (in[9]), pot (in[10]), index (in[11]), pot (in[12]), index (in[13]));
    c.programOn = in[14] > 0.5f;
    c.midOn = in[15] > 0.5f;
    c.setServiceMod500 (in[18] > 0.5f);
    c.setTermination (juce::jlimit (0, 2, index (in[19])));

    // Both trims are in dB, so they simply add to each point: +3 in and -1 out raise the curve by
    // 2 dB.
    const double offsetDb = (std::isfinite (in[16]) ? in[16] : 0.0f) + (std::isfinite (in[17]) ? in[17] : 0.0f);

    juce::Array<juce::var> points;
    points.ensureStorageAllocated (2 * pointCount);

    for (int i = 0; i < pointCount; ++i)
    {
        const double hz = frequencyAt (i);
        points.add (hz);
        points.add (responseLevelDb (passiveEqResponseGain (c, hz)) + offsetDb);
    }
    return points;
}
} // namespace jx::kiv
