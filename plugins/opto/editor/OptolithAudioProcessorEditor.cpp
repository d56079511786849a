/*
 * Feeds the compressor's web page with meters and the transfer curve, sent as events. A timer tick
 * sends a meter frame and lets the probe decide whether a new curve is due, while the page's
 * uiReady event forces one. Both routes go through transferProbe and so share the probe's cache.
 */
#include "OptolithAudioProcessorEditor.h"

#include "plugins/opto/processor/OptolithAudioProcessor.h"
#include "shell/editor/MeterFrame.h"

namespace jx::pages
{
WebResourceTable opto();
}

namespace jx::opto
{
namespace
{
// The cast holds because the constructor below is what passes this function on, and it builds an
// OptolithAudioProcessorEditor. The lambda keeps a reference, so the editor has to outlive the
// listener.
juce::WebBrowserComponent::Options listenForReadyPage (juce::WebBrowserComponent::Options options, PluginEditor& editor)
{
    // A page that subscribed late asks again: it always gets a curve.
    return options.withEventListener ("uiReady", [&editor] (const juce::var&)
    {
        static_cast<OptolithAudioProcessorEditor&> (editor).transferProbe (true);
    });
}
} // namespace

const PresetTable& OptolithAudioProcessorEditor::factoryPresets()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Values are plain parameter values and a choice is its index: mode 1 is Limit, model 1
    // is JX-3A.
    static const PresetTable presets {
        { "Manual Reference (Default)", {} },
        { "Measured Unit (SignalTrain)", { { "release", 1.5f }, { "tail", 0.25f } } },
        { "Vocal - Smooth", { { "peakreduction", 45.0f }, { "gain", 4.0f }, { "tilt", 3.0f }, { "iron", 40.0f } } },
        { "Vocal - Pump", { { "peakreduction", 75.0f }, { "gain", 8.0f }, { "release", 0.7f }, { "tail", 1.3f },
                            { "thd", 40.0f } } },
        { "Bass Glue", { { "peakreduction", 55.0f }, { "gain", 3.0f }, { "tilt", -3.0f }, { "thd", 35.0f },
                         { "iron", 70.0f } } },
        { "Drum Bus", { { "mode", 1.0f }, { "peakreduction", 60.0f }, { "release", 1.5f }, { "tail", 0.5f },
                        { "mix", 80.0f } } },
        { "Parallel Crush", { { "mode", 1.0f }, { "peakreduction", 90.0f }, { "gain", 10.0f }, { "thd", 60.0f },
                              { "iron", 60.0f }, { "mix", 35.0f } } },
        { "JX-3A Guitar", { { "model", 1.0f }, { "peakreduction", 55.0f }, { "thd", 30.0f } } },
        { "De-Ess", { { "peakreduction", 65.0f }, { "tilt", 12.0f }, { "thd", 10.0f }, { "iron", 20.0f } } },
        { "Worn Unit #6", { { "unit", 6.0f }, { "release", 0.8f }, { "tail", 1.5f }, { "thd", 45.0f },
                            { "iron", 80.0f } } },
        { "Core Grind (Demo)", { { "iron", 100.0f }, { "peakreduction", 60.0f }, { "thd", 35.0f } } },
        { "Tube Slam (Demo)", { { "thd", 100.0f }, { "peakreduction", 70.0f }, { "gain", 6.0f } } },
    };
    return presets;
}

OptolithAudioProcessorEditor::OptolithAudioProcessorEditor (OptolithAudioProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "Optolith", pages::opto, { 300, 520, 1000, 1600, 392, 790 },
                      &OptolithAudioProcessorEditor::factoryPresets, defaultPresetKeepList(), true, {},
                      listenForReadyPage }),
      opto (owner)
{
}

OptolithAudioProcessorEditor::~OptolithAudioProcessorEditor()
{
    // Ends the ticks before opto and probe are destroyed, since timerCallback uses both.
    stopTimer();
}

juce::var OptolithAudioProcessorEditor::makeMeterFrame (const OptolithAudioProcessor& processor)
{
    auto frame = makeUnitMeterFrame (processor);
    frame->setProperty ("tube", (double) processor.meterTube.load());
    frame->setProperty ("flux", (double) processor.meterFlux.load());
    frame->setProperty ("mem", (double) processor.meterMemory.load());
    return juce::var (frame.get());
}

void OptolithAudioProcessorEditor::timerCallback()
{
    emit ("meters", makeMeterFrame (opto));
    transferProbe (false);
}

void OptolithAudioProcessorEditor::transferProbe (bool force)
{
    // A measurement takes 41 * 1200 = 49,200 cell steps on the calling thread, which is why an
    // unforced call goes through the cache. Without a payload nothing is sent and the page keeps
    // the curve it has.
    if (auto payload = probe.update (opto, force))
        emit ("transfer", *payload);
}
} // namespace jx::opto
