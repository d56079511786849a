#pragma once

#include "plugins/opto/dsp/OptoTransferCurve.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

namespace jx::opto
{
class OptolithAudioProcessor;

/**
    The editor's transfer curve: measured on a private cell (never the audio thread's) when one
    of the ten values the curve depends on changed since the last measurement, or when forced.
*/
class OptoTransferProbe
{
public:
    /** The `transfer` payload (82 numbers: input and output dB, pair by pair), or nothing when
        the curve's values are unchanged and the call is not forced. */
    std::optional<juce::var> update (const OptolithAudioProcessor& processor, bool force);

    /** The curve settings as the processor's raw parameter values give them. */
    static OptoCurveSettings readSettings (const OptolithAudioProcessor& processor);

    static juce::var toPayload (const OptoTransferCurve& curve);

private:
    // Values no parameter can take, so the first check always measures.
    std::array<float, 10> cache { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -999.0f, -1.0f, -1.0f, -999.0f, -1.0f };
};
} // namespace jx::opto
