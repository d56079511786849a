/*
 * Turns milliseconds since the epoch into a playing position at 48 samples each: 1000 ms gives
 * 48000.
 */
#include "PeerSupport.h"

#include "shell/platform/Clock.h"

namespace jx::rack::test
{
juce::Optional<juce::AudioPlayHead::PositionInfo> SharedClockPlayHead::getPosition() const
{
    PositionInfo info;
    if (epoch >= 0)
    {
        info.setTimeInSamples ((platform::tickMilliseconds() - epoch) * 48);
        info.setIsPlaying (true);
    }
    return info;
}
} // namespace jx::rack::test
