#include "plugins/kiv/editor/JxKivAudioProcessorEditor.h"
#include "plugins/kiv/editor/KivResponseCurve.h"
#include "plugins/kiv/processor/JxKivAudioProcessor.h"

#include "bench/support/ProcessBlockBench.h"

namespace
{
void setParameter (jx::kiv::JxKivAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.getParameterTree().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// The circuit at its busiest: tubes in, full drive, every section working, both banks bent.
void setWorstCase (jx::kiv::JxKivAudioProcessor& processor)
{
    for (const char* suffix : { "", "b" })
    {
        const auto id = [suffix] (const char* base) { return juce::String (base) + suffix; };
        setParameter (processor, id ("eqplowboost").toRawUTF8(), 8.0f);
        setParameter (processor, id ("eqplowatten").toRawUTF8(), 5.0f);
        setParameter (processor, id ("eqphiboost").toRawUTF8(), 7.0f);
        setParameter (processor, id ("eqphiatten").toRawUTF8(), 4.0f);
        setParameter (processor, id ("meqlowpeak").toRawUTF8(), 6.0f);
        setParameter (processor, id ("meqdip").toRawUTF8(), 5.0f);
        setParameter (processor, id ("meqhipeak").toRawUTF8(), 6.0f);
    }
    setParameter (processor, "drive", 24.0f);
    setParameter (processor, "core", 0.4f);
    setParameter (processor, "delta", 1.0f);
}

// The whole processor, stereo at 48 kHz in 512-sample blocks; arg = channel mode.
void kivProcessBlock (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::kiv::JxKivAudioProcessor>();
    setWorstCase (*processor);
    setParameter (*processor, "channelmode", (float) state.range (0));
    jx::bench::runProcessBlock (state, *processor);
}

BENCHMARK (kivProcessBlock)->Arg (0)->Arg (1)->Arg (2)->ArgNames ({ "channels" })->Unit (benchmark::kMicrosecond);

// As a fresh instance runs: linked, tubes in, the EQ flat, delta off.
void kivProcessBlockDefault (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::kiv::JxKivAudioProcessor>();
    jx::bench::runProcessBlock (state, *processor);
}

BENCHMARK (kivProcessBlockDefault)->Unit (benchmark::kMicrosecond);

// What the editor adds to its opening: the private curve channel (its valve tables are shared,
// not rebuilt) and the first full curve.
void kivEditorCurveOpen (benchmark::State& state)
{
    const jx::kiv::KivResponseCurve::Inputs inputs { 5, 2, 2, 4, 5, 4, 1, 1, 3, 1, 2, 4, 3, 2, 1, 1, 0, 0, 0, 0 };
    jx::kiv::KivResponseCurve warm;   // the shared tables exist once any editor was opened

    for (auto _ : state)
    {
        jx::kiv::KivResponseCurve curve;
        benchmark::DoNotOptimize (curve.update (inputs, true));
    }
}

BENCHMARK (kivEditorCurveOpen)->Unit (benchmark::kMillisecond);

// How long a preset holds the audio thread off: the callback lock is held while the values land.
void kivApplyPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto processor = std::make_unique<jx::kiv::JxKivAudioProcessor>();
    const auto& presets = jx::kiv::JxKivAudioProcessorEditor::factoryPresets();
    int index = 0;

    for (auto _ : state)
    {
        jx::applyFactoryPreset (*processor, processor->getParameterTree(), presets, index, jx::defaultPresetKeepList());
        index = (index + 3) % (int) presets.size();
    }
}

BENCHMARK (kivApplyPreset)->Unit (benchmark::kMicrosecond);
} // namespace
