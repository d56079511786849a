// jx_render_presets <dir>            renders every plug-in's defaults and factory presets into
//                                    <dir>/<name>.f32
// jx_render_presets --compare <dir>  renders again and reports, per preset, the largest difference
//                                    from the stored render in dBFS; exits 1 when one reaches
//                                    -120 dBFS
//
// The signal is fixed (seeded noise, sines and bursts over a wide level range, stereo at 48 kHz in
// 512-sample blocks), so two builds' renders can be compared sample by sample.

#include "tests/support/PluginRegistry.h"
#include "tools/render/RenderComparison.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace jx::render;

void setPlain (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter); withId != nullptr && withId->getParameterID() == id)
            withId->setValueNotifyingHost (withId->convertTo0to1 (value));
}

// A parameter change at a point of the render, in seconds.
struct Change
{
    double seconds;
    juce::String id;
    float value;
};

struct Case
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
    bool changeUnitHalfway = false;   // unit 3 with some pair drift from the middle on: slot changes
    std::vector<Change> changes {};
};

bool hasParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter); withId != nullptr && withId->getParameterID() == id)
            return true;
    return false;
}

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

        for (const auto& change : c.changes)
            if (start == (int) (change.seconds * rate) / blockSize * blockSize)
                setPlain (*processor, change.id, change.value);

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

    // The frame's paths beyond the presets: level matches, mix, delta, and power off and on
    // again (engines kept warm, fades), each from the defaults.
    std::unique_ptr<juce::AudioProcessor> probe (plugin.create());
    const auto has = [&probe] (const char* id) { return hasParameter (*probe, id); };
    if (has ("autogain"))
    {
        cases.push_back ({ "(autogain 1)", { { "autogain", 1.0f } } });
        cases.push_back ({ "(autogain 2)", { { "autogain", 2.0f } } });
    }
    if (has ("mix"))
        cases.push_back ({ "(mix 40)", { { "mix", 40.0f } } });
    if (has ("delta"))
        cases.push_back ({ "(delta on, off at 2 s)", { { "delta", 1.0f } }, false, { { 2.0, "delta", 0.0f } } });
    if (has ("power"))
        cases.push_back ({ "(power off at 0.8 s, on at 1.6 s)", {}, false, { { 0.8, "power", 0.0f }, { 1.6, "power", 1.0f } } });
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
            if (! writeRender (path, all))
                return 1;
            std::printf ("%s: %zu renders\n", plugin.name.c_str(), cases.size());
            continue;
        }

        std::vector<std::string> names;
        for (const auto& c : cases)
            names.push_back (c.name.toStdString());
        within = compareWithStored (path, all, names, plugin.name + "  ") && within;
    }
    return within ? 0 : 1;
}
