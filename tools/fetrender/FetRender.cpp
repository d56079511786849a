// fetrender <file>            renders every factory preset of JX FET and writes the output
// fetrender --compare <file>  renders again and reports, per preset, the largest difference
//                             from the file in dBFS; exits 1 when one reaches -120 dBFS
//
// The signal is fixed (seeded noise, sines and drum-like bursts over a wide level range, stereo at
// 48 kHz in 512-sample blocks), so two builds' renders can be compared sample by sample.

#include "plugins/fet/editor/FetCompEditor.h"
#include "plugins/fet/processor/FetCompProcessor.h"

#include "tools/render/RenderComparison.h"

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
using namespace jx::render;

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

    const std::string path = argv[argc - 1];
    if (! compare)
        return writeRender (path, all) ? 0 : 1;

    std::vector<std::string> names;
    for (const auto& preset : presets)
        names.push_back (preset.name.toStdString());
    const bool within = compareWithStored (path, all, names);
    return within ? 0 : 1;
}
