/*
 * Reads and writes whole WAV files in memory and converts audio between sample rates. Failures to
 * read or write are reported through the caller's error string together with an empty or false
 * result, while resample has no error path and expects positive rates.
 */
#include "WavFiles.h"

namespace jx::host
{
// Longer files than this are refused rather than read into memory (about 6 hours at 48 kHz).
static constexpr juce::int64 maximumSamples = 1 << 30;

std::optional<WavAudio> readWav (const juce::File& file, juce::String& error)
{
    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot open " + file.getFullPathName();
        return std::nullopt;
    }

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true flag has the stream deleted if no reader can
    // be made, so release is right in both cases.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
    {
        error = file.getFullPathName() + " is not a WAV file";
        return std::nullopt;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        error = "only mono and stereo files can be rendered (" + file.getFileName() + " has "
              + juce::String (reader->numChannels) + " channels)";
        return std::nullopt;
    }

    // The length limit also keeps the int casts below in range. The negated comparison rejects a
    // NaN rate as well as zero and negative ones.
    if (reader->lengthInSamples > maximumSamples || ! (reader->sampleRate > 0.0))
    {
        error = file.getFileName() + " is too long or has no sample rate";
        return std::nullopt;
    }

    WavAudio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return std::nullopt;
    }

    return audio;
}

bool writeWav (const juce::File& file, const WavAudio& audio, juce::String& error)
{
    // FileOutputStream opens an existing file for appending, so the old file has to go first.
    if (file.exists() && ! file.deleteFile())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }

    auto stream = std::make_unique<juce::FileOutputStream> (file);

    if (! stream->openedOk())
    {
        error = "cannot write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // The stream is only lent here: it passes to the writer when creation succeeds, and on failure
    // the unique_ptr still closes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), audio.sampleRate,
                                                                          (unsigned int) audio.samples.getNumChannels(),
                                                                          32, {}, 0));

    if (writer == nullptr)
    {
        error = "cannot write a WAV file at " + juce::String (audio.sampleRate) + " Hz";
        return false;
    }

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (audio.samples, 0, audio.samples.getNumSamples()))
    {
        error = "writing " + file.getFullPathName() + " failed";
        return false;
    }

    return true;
}

juce::AudioBuffer<float> resample (const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    // For 48000 to 24000 Hz the ratio is 2, so 48000 input samples become 24000 output samples.
    const auto ratio = fromRate / toRate;    // input samples per output sample
    const auto outputLength = (int) std::llround (input.getNumSamples() / ratio);
    // The interpolator's latency is in input samples; dividing by the ratio gives the output
    // samples to skip at the start.
    const auto delay = (int) std::ceil (juce::WindowedSincInterpolator::getBaseLatency() / ratio);
    // Zeros after the input let the interpolator run on for those extra delay samples without
    // reading past the buffer.
    const auto padding = (int) std::ceil ((delay + 2) * ratio) + 64;

    juce::AudioBuffer<float> padded (input.getNumChannels(), input.getNumSamples() + padding);
    padded.clear();
    juce::AudioBuffer<float> scratch (1, outputLength + delay);
    juce::AudioBuffer<float> output (input.getNumChannels(), outputLength);

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        padded.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

        // A fresh interpolator for each channel, so no filter history leaks from one into the
        // next.
        juce::WindowedSincInterpolator interpolator;
        interpolator.process (ratio, padded.getReadPointer (ch), scratch.getWritePointer (0),
                              scratch.getNumSamples(), padded.getNumSamples(), 0);
        output.copyFrom (ch, 0, scratch, 0, delay, outputLength);
    }

    return output;
}
} // namespace jx::host
