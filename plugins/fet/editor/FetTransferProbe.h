#pragma once

#include "plugins/fet/dsp/FetChannel.h"

#include "shell/editor/TransferSweep.h"

#include <juce_core/juce_core.h>

namespace jx::fet
{
/**
    The static compression curve of the current FET settings, measured with test tones on a
    private channel that the audio thread never sees. Measures again only when a setting that
    shapes the curve changed.
*/
class FetTransferProbe
{
public:
    static constexpr double probeRate = 48000.0;
    static constexpr int numLevels = transfer::numLevels;

    FetTransferProbe();

    /** The `transfer` payload when the curve's key changed since the last call, else nothing. */
    std::optional<juce::var> update (const FetSettings& settings, float cal);

    /** What the curve depends on, as text; equal keys give equal curves. */
    static juce::String makeKey (const FetSettings& settings, float cal);

    /** Output levels in dB for 1 kHz bursts at the given input levels (ascending, no reset between
        them) through a copy of the channel's active circuit without side-chain filters and colour.
        `scale` is the volts per full scale (2 x cal); results are floored at -240 dB. */
    static void measureTransferCurve (const FetChannel& channel, const double* levelsDb, double* outDb,
                                      int count, double scale);

private:
    FetChannel channel;
    juce::String transferKey;
};
} // namespace jx::fet
