// jx_render_presets <dir>            renders every plug-in's defaults and factory presets into
//                                    <dir>/<name>.f32
// jx_render_presets --compare <dir>  renders again and reports, per preset, the largest difference
//                                    from the stored render in dBFS; exits 1 when one reaches
//                                    -120 dBFS
//
// The signal is fixed (seeded noise, sines and bursts over a wide level range, stereo at 48 kHz in
// 512-sample blocks), so two builds' renders can be compared sample by sample.

#include "tests/support/PluginRegistry.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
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

void setPlain (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter); withId != nullptr && withId->getParameterID() == id)
            withId->setValueNotifyingHost (withId->convertTo0to1 (value));
}

struct Case
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
    bool changeUnitHalfway = false;   // unit 3 with some pair drift from the middle on: slot changes
};

std::vector<float> render (const jx::test::RegisteredPlugin& plugin, const Case& c, const juce::AudioBuffer<float>& signal)
{
    std::unique_ptr<juce::AudioProcessor> processor (plugin.create());
    for (const auto& [id, value] : c.values)
        setPlain (*processor, id, value);

    processor->setRateAndBufferSizeDetails (rate, blockSize);
    processor->prepareToPlay (rate, blockSize);

    std::vector<float> out;
    out.reserve ((std::size_t) (2 * length));
    juce::AudioBuffer<float> block (std::max (2, processor->getTotalNumInputChannels()), blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start + blockSize <= length; start += blockSize)
    {
        if (c.changeUnitHalfway && start == length / 2 / blockSize * blockSize)
        {
            setPlain (*processor, "unit", 3.0f);
            setPlain (*processor, "pair", 0.5f);
        }

        block.clear();
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, signal, ch, start, blockSize);
        processor->processBlock (block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + blockSize);
    }
    processor->releaseResources();
    return out;
}

std::vector<Case> casesOf (const jx::test::RegisteredPlugin& plugin)
{
    std::vector<Case> cases { { "(defaults)", {} } };
    if (plugin.presets != nullptr)
        if (const auto* table = plugin.presets())
            for (const auto& preset : *table)
                cases.push_back ({ preset.name, preset.values });

    const auto count = cases.size();
    for (std::size_t i = 0; i < count; ++i)
        cases.push_back ({ cases[i].name + " (unit 3 halfway)", cases[i].values, true });
    return cases;
}
} // namespace

int main (int argc, char** argv)
{
    const bool compare = argc == 3 && juce::String (argv[1]) == "--compare";
    if (! (argc == 2 || compare))
    {
        std::fprintf (stderr, "usage: jx_render_presets <dir> | jx_render_presets --compare <dir>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;
    const auto signal = testSignal();
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[argc - 1]));
    if (! compare && ! dir.createDirectory())
        return 1;

    bool within = true;
    for (const auto& plugin : jx::test::registeredPlugins())
    {
        if (plugin.testOnly)
            continue;

        const auto cases = casesOf (plugin);
        std::vector<float> all;
        for (const auto& c : cases)
        {
            const auto rendered = render (plugin, c, signal);
            all.insert (all.end(), rendered.begin(), rendered.end());
        }

        const auto path = dir.getChildFile (juce::String (plugin.name) + ".f32").getFullPathName().toStdString();
        if (! compare)
        {
            std::ofstream file (path, std::ios::binary);
            file.write (reinterpret_cast<const char*> (all.data()), (std::streamsize) (all.size() * sizeof (float)));
            if (! file)
                return 1;
            std::printf ("%s: %zu renders\n", plugin.name.c_str(), cases.size());
            continue;
        }

        std::ifstream file (path, std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        if (bytes.size() != all.size() * sizeof (float))
        {
            std::printf ("%s: %s is not a render of the same presets\n", plugin.name.c_str(), path.c_str());
            within = false;
            continue;
        }
        std::vector<float> reference (all.size());
        std::memcpy (reference.data(), bytes.data(), bytes.size());

        const std::size_t perCase = all.size() / cases.size();
        for (std::size_t p = 0; p < cases.size(); ++p)
        {
            double largest = 0.0;
            std::size_t differing = 0;
            for (std::size_t i = p * perCase; i < (p + 1) * perCase; ++i)
            {
                const double d = std::abs ((double) all[i] - (double) reference[i]);
                largest = std::isnan (d) ? 1.0e300 : std::max (largest, d);
                differing += d > 0.0 ? 1 : 0;
            }
            const double db = largest > 0.0 ? 20.0 * std::log10 (largest) : -1000.0;
            within = within && db < limitDb;
            std::printf ("%-8s %-50s %9.1f dBFS  (%zu samples differ)\n", plugin.name.c_str(),
                         cases[p].name.toRawUTF8(), db, differing);
        }
    }
    return within ? 0 : 1;
}
