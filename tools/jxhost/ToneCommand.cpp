/*
 * Writes a synthetic stereo test signal to a WAV file, with its rate and duration taken from the
 * command line or from defaults. The path written goes to standard output and errors go to
 * standard error, so a script can capture the path alone.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "WavFiles.h"

#include <iostream>

namespace jx::host
{
namespace
{
/** A programme-like test signal: a chord with a slow level swell, then drum-like bursts, so a
    compressor, a saturator or an EQ all have something to act on. */
juce::AudioBuffer<float> makeTestSignal (double rate, double seconds)
{
    // At least one sample, even when rate times seconds rounds to zero.
    const int length = juce::jmax (1, (int) std::lround (rate * seconds));
    juce::AudioBuffer<float> buffer (2, length);
    const double chord[] = { 110.0, 220.0 * 1.2599, 220.0 * 1.4983, 880.0 };
    // A fixed seed makes the noise, and so the whole signal, repeat for the same rate and
    // duration.
    uint32_t noise = 0x12345678u;

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        // One cosine cycle spans the whole signal: the level is 0.15 at the start, 0.5 halfway and
        // back near 0.15 at the end.
        const double swell = 0.15 + 0.35 * (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * t / seconds));
        double tonal = 0.0;

        for (auto f : chord)
            tonal += std::sin (juce::MathConstants<double>::twoPi * f * t) / 4.0;

        // Time since the last burst began; one starts every half second and decays to about 37% in
        // 25 ms.
        const double beat = std::fmod (t, 0.5);
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits of the generator, 0 to 16777215, are scaled to the range from -1 up to
        // just below 1.
        const double burst = ((noise >> 8) * (1.0 / 8388608.0) - 1.0) * 0.6 * std::exp (-beat * 40.0);

        buffer.setSample (0, i, (float) (swell * tonal + burst));
        buffer.setSample (1, i, (float) (swell * tonal * 0.9 + burst));
    }

    return buffer;
}
} // namespace

int runTone (const juce::StringArray& arguments)
{
    const auto line = CommandLine::parse (arguments, { "--rate", "--seconds" }, {});

    if (line.error.isNotEmpty() || line.positional.size() != 1)
    {
        std::cerr << (line.error.isNotEmpty() ? line.error : juce::String ("tone takes one output file")) << "\n";
        return exitUsage;
    }

    const auto rate = line.has ("--rate") ? parsePositiveNumber (line.get ("--rate")) : std::optional<double> (48000.0);
    const auto seconds = line.has ("--seconds") ? parsePositiveNumber (line.get ("--seconds")) : std::optional<double> (4.0);

    // An option that failed to parse is an empty optional, so both are tested before seconds is
    // dereferenced.
    if (! rate || ! seconds || *seconds > 600.0)
    {
        std::cerr << "--rate and --seconds take positive numbers (at most 600 s)\n";
        return exitUsage;
    }

    juce::String error;
    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (line.positional[0]);

    if (! writeWav (output, { makeTestSignal (*rate, *seconds), *rate }, error))
    {
        std::cerr << error << "\n";
        return exitFailure;
    }

    std::cout << output.getFullPathName() << "\n";
    return exitOk;
}
} // namespace jx::host
