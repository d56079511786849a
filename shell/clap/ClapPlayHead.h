#pragma once

#include "ClapAbi.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace jx::clap
{
/**
    The host's transport for one block as the framework's play head. The timeline position in
    samples comes from the seconds timeline (or, without one, from beats and tempo), so a CLAP
    instance sees the same position as a VST3 instance in the same host.
*/
class ClapPlayHead final : public juce::AudioPlayHead
{
public:
    void setSampleRate (double rate) noexcept { sampleRate = rate; }

    /** Called at the start of each block (null when the host gives no transport). */
    void update (const clap_event_transport* transport) noexcept;

    juce::Optional<PositionInfo> getPosition() const override;

private:
    double sampleRate = 44100.0;
    bool hasTransport = false;
    clap_event_transport current {};
};
} // namespace jx::clap
