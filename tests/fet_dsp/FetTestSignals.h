#pragma once

#include "plugins/fet/dsp/FetChannel.h"

#include <cmath>
#include <numbers>

using namespace jx::fet;

namespace fettest
{
inline constexpr double rate = 96000.0;

/** A channel prepared at 96 kHz and configured with these settings. */
inline jx::fet::FetChannel preparedChannel (const jx::fet::FetSettings& settings, double supply = 1.0)
{
    jx::fet::FetChannel channel;
    channel.prepare (rate);
    channel.supply = supply;
    channel.update (settings);
    return channel;
}

/** Runs a sine of the given amplitude (circuit units) and returns the last output sample. */
inline double runSine (jx::fet::FetChannel& channel, double amplitude, int samples, double hz = 1000.0)
{
    double y = 0.0;
    for (int i = 0; i < samples; ++i)
        y = channel.process (amplitude * std::sin (2.0 * std::numbers::pi * hz * i / rate));
    return y;
}

inline jx::fet::FetSettings settingsFor (int model)
{
    jx::fet::FetSettings s;
    s.model = model;
    return s;
}
} // namespace fettest
