#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace jx::host
{
/** Audio read from or written to a WAV file. */
struct WavAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

/** Reads a whole WAV file; sets `error` and returns nothing when it cannot. */
std::optional<WavAudio> readWav (const juce::File& file, juce::String& error);

/** Writes 32-bit float WAV, replacing the file; false (with `error`) on failure. */
bool writeWav (const juce::File& file, const WavAudio& audio, juce::String& error);

/** Converts to another sample rate (windowed-sinc interpolation, delay compensated). */
juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate);
} // namespace jx::host
