#pragma once

#include "plugins/ostrel/dsp/CurveChannel.h"

#include "shell/editor/TransferSweep.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace jx::ostrel
{
/**
    The static curve of the current settings, measured with 1 kHz bursts on a private channel
    the audio thread never sees (nominal unit, nominal supply). Measures again only when a
    setting that shapes the curve changed, or after forget().
*/
class CurveTransferProbe
{
public:
    static constexpr double probeRate = 48000.0;
    static constexpr int numLevels = transfer::numLevels;

    CurveTransferProbe();

    /** The `transfer` payload when the key changed since the last call, else nothing. */
    std::optional<juce::var> update (const CurveSettings& settings, float cal);

    /** The next update measures whatever the key (a page that (re)loads wants its curve). */
    void forget() { transferKey.clear(); }

    /** What the curve depends on, as text; equal keys give equal curves. */
    static juce::String makeKey (const CurveSettings& settings, float cal);

    /** Output levels (dB) for bursts at the given input levels through a copy of the channel's
        active state without side-chain filters, audio high-pass and colour. `scale` is the
        volts per full scale (2 x cal). */
    static void measureTransferCurve (const CurveChannel& channel, const double* levelsDb, double* outDb, int count,
                                      double scale);

    /** attackms, releases and ratio of the settings' curve, as the page shows them. */
    static juce::var effectiveValues (const CurveSettings& settings);

private:
    CurveChannel channel;
    juce::String transferKey;
};
} // namespace jx::ostrel
