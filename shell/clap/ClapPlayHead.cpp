/*
 * Keeps a copy of the host's transport for the block and translates it on request into the
 * framework's position record. update has to run before getPosition in each block, and
 * setSampleRate before that, because the sample position is computed from that rate. Tempo, time
 * signature and timeline positions are set only when the host flags them, so a caller can tell
 * unknown from zero.
 */
#include "ClapPlayHead.h"

namespace jx::clap
{
void ClapPlayHead::update (const clap_event_transport* transport) noexcept
{
    hasTransport = transport != nullptr;

    // On null the previous copy stays in current, but hasTransport keeps getPosition from reading
    // it.
    if (hasTransport)
        current = *transport;
}

juce::Optional<juce::AudioPlayHead::PositionInfo> ClapPlayHead::getPosition() const
{
    if (! hasTransport)
        return {};

    PositionInfo info;
    const auto flags = current.flags;
    // A tempo of zero or less counts as no tempo, which also keeps it out of the division further
    // down.
    const bool hasTempo = (flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && current.tempo > 0.0;

    info.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    if (hasTempo)
        info.setBpm (current.tempo);

    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && current.tsig_denom > 0)
        info.setTimeSignature (TimeSignature { current.tsig_num, current.tsig_denom });

    std::optional<double> seconds;

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
        seconds = (double) current.song_pos_seconds / (double) CLAP_SECTIME_FACTOR;

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        const auto beats = (double) current.song_pos_beats / (double) CLAP_BEATTIME_FACTOR;
        const auto beatsPerSecond = hasTempo ? current.tempo / 60.0 : 0.0;

        info.setPpqPosition (beats);
        info.setPpqPositionOfLastBarStart ((double) current.bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (current.bar_number);

        // The seconds timeline wins when both are given. Otherwise beat 8 at 120 BPM becomes 8 / 2
        // = 4 s, or 176400 samples at 44.1 kHz.
        if (! seconds.has_value() && hasTempo)
            seconds = beats / beatsPerSecond;

        // Loop points are read in beats, so without the beats timeline a loop is reported as
        // active but has no points.
        if ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0)
            info.setLoopPoints (LoopPoints { (double) current.loop_start_beats / (double) CLAP_BEATTIME_FACTOR,
                                             (double) current.loop_end_beats / (double) CLAP_BEATTIME_FACTOR });
    }

    if (seconds.has_value())
    {
        info.setTimeInSeconds (*seconds);
        info.setTimeInSamples ((int64_t) std::llround (*seconds * sampleRate));
    }

    return info;
}
} // namespace jx::clap
