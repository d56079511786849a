/*
 * Renders a WAV file through a plug-in offline and writes the result as a new WAV file. The
 * arguments are turned into a RenderSettings value first, so a malformed command line ends the
 * command before a file is read or a plug-in is loaded. The input is then read and, if need be,
 * converted to the render rate, and the plug-in is loaded, configured, prepared and fed the audio
 * in blocks. Configuration comes before preparation, and the latency is asked for only after it.
 */
#include "CommandLine.h"
#include "CommandSupport.h"
#include "WavFiles.h"

namespace jx::host
{
namespace
{
struct RenderSettings
{
    juce::File plugin, input, output, state;
    // Empty when --rate is absent; runRender then uses the input file's own rate.
    std::optional<double> sampleRate;
    int blockSize = 512;
    juce::StringArray assignments;
    bool keepLatency = false;
};

std::optional<RenderSettings> readSettings (const juce::StringArray& arguments)
{
    const auto line = CommandLine::parse (arguments, { "--rate", "--block", "--state" }, { "--keep-latency" });

    if (line.error.isNotEmpty() || line.positional.size() != 3)
    {
        // The code returned by fail is dropped here: the empty optional makes runRender return
        // exitUsage itself.
        fail (line.error.isNotEmpty() ? line.error
                                      : "usage: jxhost render <plugin> <in.wav> <out.wav> [--rate R] [--block N] "
                                        "[--state file] [--set id=value ...] [--keep-latency]",
              exitUsage);
        return std::nullopt;
    }

    // Relative paths resolve against the working directory; getChildFile takes an absolute path as
    // it stands.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    RenderSettings settings;
    settings.plugin = cwd.getChildFile (line.positional[0]);
    settings.input = cwd.getChildFile (line.positional[1]);
    settings.output = cwd.getChildFile (line.positional[2]);
    settings.assignments = line.assignments;
    settings.keepLatency = line.has ("--keep-latency");

    // Without --state this stays a default juce::File, which runRender takes to mean that there is
    // nothing to load.
    if (line.has ("--state"))
        settings.state = cwd.getChildFile (line.get ("--state"));

    if (line.has ("--rate"))
    {
        settings.sampleRate = parsePositiveNumber (line.get ("--rate"));

        // The empty optional of an unparsable value must be tested before the dereferences. Both
        // limits are themselves accepted.
        if (! settings.sampleRate || *settings.sampleRate < 8000.0 || *settings.sampleRate > 768000.0)
        {
            fail ("--rate must be a sample rate between 8000 and 768000 Hz", exitUsage);
            return std::nullopt;
        }
    }

    if (line.has ("--block"))
    {
        const auto block = parsePositiveInt (line.get ("--block"));

        if (! block || *block > 65536)
        {
            fail ("--block must be a whole number from 1 to 65536", exitUsage);
            return std::nullopt;
        }

        settings.blockSize = *block;
    }

    // writeWav deletes an existing output file before writing, so equal paths would cost the user
    // the source recording.
    if (settings.input == settings.output)
    {
        fail ("the output file must not be the input file", exitUsage);
        return std::nullopt;
    }

    return settings;
}

double peakDb (const juce::AudioBuffer<float>& audio)
{
    float peak = 0.0f;

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = juce::jmax (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));

    // Digital silence gives the floor of -200 dB instead of minus infinity; a peak of 0.5 gives
    // about -6 dB.
    return juce::Decibels::gainToDecibels ((double) peak, -200.0);
}
} // namespace

int runRender (const juce::StringArray& arguments)
{
    const auto settings = readSettings (arguments);

    if (! settings)
        return exitUsage;

    juce::String error;
    auto source = readWav (settings->input, error);

    if (! source)
        return fail (error);

    const auto rate = settings->sampleRate.value_or (source->sampleRate);
    const auto channels = source->samples.getNumChannels();
    auto audio = juce::approximatelyEqual (rate, source->sampleRate)
                   ? source->samples
                   : resample (source->samples, source->sampleRate, rate);
    // Counted after the conversion, so in samples at the render rate: one second read at 44100 Hz
    // is 48000 samples in a 48000 Hz render.
    const auto length = audio.getNumSamples();

    auto instance = loadForCommand (settings->plugin.getFullPathName(), rate, settings->blockSize);

    if (instance == nullptr)
        return exitFailure;

    if (settings->state != juce::File())
        if (const auto problem = loadStateFromFile (*instance, settings->state); problem.isNotEmpty())
            return fail (problem);

    // Applied after the state file, so that a --set value overrides what the state holds for that
    // parameter.
    if (const auto problem = applyAssignments (*instance, settings->assignments); problem.isNotEmpty())
        return fail (problem, exitUsage);

    if (! prepareInstance (*instance, channels, rate, settings->blockSize))
        return fail (instance->getName() + " does not take " + (channels == 1 ? "mono" : "stereo") + " audio");

    // Run on past the end by the plug-in's latency and drop as much from the start, so the
    // output lines up with the input.
    const auto latency = settings->keepLatency ? 0 : juce::jmax (0, instance->getLatencySamples());
    // The two flags keep the existing samples and zero the added ones. With length 48000 and
    // latency 64 the plug-in processes 48064 samples, and samples 64 to 48063 become the output.
    audio.setSize (channels, length + latency, true, true);

    FakePlayHead playHead;
    playHead.setSampleRate (rate);
    playHead.setPlaying (true);
    renderInBlocks (*instance, audio, settings->blockSize, &playHead);
    instance->releaseResources();

    WavAudio result;
    result.sampleRate = rate;
    result.samples.setSize (channels, length);

    // With --keep-latency the copy starts at 0, so the delay stays at the front and the last
    // samples of the delayed signal fall off the end.
    for (int ch = 0; ch < channels; ++ch)
        result.samples.copyFrom (ch, 0, audio, ch, latency, length);

    if (! writeWav (settings->output, result, error))
        return fail (error);

    print ("rendered " + juce::String ((double) length / rate, 3) + " s (" + juce::String (length) + " samples, "
           + juce::String (channels) + (channels == 1 ? " channel" : " channels") + ", "
           + juce::String (rate, 0) + " Hz, blocks of " + juce::String (settings->blockSize) + ") through "
           + instance->getName() + " (" + formatName (*instance) + "); latency "
           + juce::String (instance->getLatencySamples()) + (settings->keepLatency ? " samples kept" : " samples removed")
           + "; output peak " + juce::String (peakDb (result.samples), 1) + " dBFS\n");

    // Tested last, so the file and the summary exist for inspection even though the command
    // reports failure.
    if (! allFinite (result.samples))
        return fail ("the plug-in produced non-finite samples (written to " + settings->output.getFullPathName() + ")");

    return exitOk;
}
} // namespace jx::host
