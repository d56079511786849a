// fetrender <file>            renders every factory preset of JX FET and writes the output
// fetrender --compare <file>  renders again and reports, per preset, the largest difference
//                             from the file in dBFS; exits 1 when one reaches -120 dBFS
//
// The signal is fixed (seeded noise, sines and drum-like bursts over a wide level range, stereo at
// 48 kHz in 512-sample blocks), so two builds' renders can be compared sample by sample.

#include "plugins/fet/editor/FetCompEditor.h"
#include "plugins/fet/processor/FetCompProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int length = 3 * 48000;
constexpr double limitDb = -120.0;

juce::AudioBuffer<float> testSignal()
{
    juce::AudioBuffer<float> signal (2, length);
    juce::Random random (20261218);

    for (int i = 0; i < length; ++i)
    {
        // A level that sweeps 60 dB up and down, bursts every 250 ms, a quiet tail at the end.
        const double t = i / rate;
        const double sweep = std::pow (10.0, (-50.0 + 55.0 * std::abs (std::sin (0.7 * t))) / 20.0);
        const double burst = std::exp (-40.0 * std::fmod (t, 0.25)) * 0.9;
        const double tail = t > 2.5 ? 0.01 : 1.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const double tone = std::sin (2.0 * 3.141592653589793 * (110.0 + 37.0 * ch) * t);
            const double noise = random.nextFloat() - 0.5f;
            signal.setSample (ch, i, (float) (tail * (sweep * (0.6 * tone + 0.3 * noise) + burst * noise)));
        }
    }
    return signal;
}

void setPlain (jx::fet::FetCompProcessor& processor, const juce::String& id, float value)
{
    if (auto* parameter = processor.getParameterTree().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

std::vector<float> renderPreset (const jx::FactoryPreset& preset, const juce::AudioBuffer<float>& signal)
{
    jx::fet::FetCompProcessor processor;
    for (const auto& [id, value] : preset.values)
        setPlain (processor, id, value);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    std::vector<float> out;
    out.reserve ((std::size_t) (2 * length));
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start + blockSize <= length; start += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, blockSize);
        processor.processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    const bool compare = argc == 3 && juce::String (argv[1]) == "--compare";
    if (! (argc == 2 || compare))
    {
        std::fprintf (stderr, "usage: fetrender <file> | fetrender --compare <file>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto signal = testSignal();
    const auto& presets = jx::fet::FetCompEditor::factoryPresets();

    std::vector<float> all;
    for (const auto& preset : presets)
    {
        const auto rendered = renderPreset (preset, signal);
        all.insert (all.end(), rendered.begin(), rendered.end());
    }

    const char* path = argv[argc - 1];
    if (! compare)
    {
        std::ofstream file (path, std::ios::binary);
        file.write (reinterpret_cast<const char*> (all.data()), (std::streamsize) (all.size() * sizeof (float)));
        return file ? 0 : 1;
    }

    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    if (bytes.size() != all.size() * sizeof (float))
    {
        std::fprintf (stderr, "%s: not a render of the same presets\n", path);
        return 1;
    }
    std::vector<float> reference (all.size());
    std::memcpy (reference.data(), bytes.data(), bytes.size());

    const std::size_t perPreset = all.size() / presets.size();
    bool within = true;
    for (std::size_t p = 0; p < presets.size(); ++p)
    {
        double largest = 0.0;
        std::size_t differing = 0;
        for (std::size_t i = p * perPreset; i < (p + 1) * perPreset; ++i)
        {
            const double d = std::abs ((double) all[i] - (double) reference[i]);
            largest = std::isnan (d) ? 1.0e300 : std::max (largest, d);
            differing += d > 0.0 ? 1 : 0;
        }
        const double db = largest > 0.0 ? 20.0 * std::log10 (largest) : -1000.0;
        within = within && db < limitDb;
        std::printf ("%-30s %9.1f dBFS  (%zu samples differ)\n", presets[p].name.toRawUTF8(), db, differing);
    }
    return within ? 0 : 1;
}
