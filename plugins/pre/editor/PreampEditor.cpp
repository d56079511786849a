/*
 * Connects the preamp's web page to its processor: it supplies factory presets and page resources,
 * and on each timer tick packs the processor's meter values into one object and emits it as an
 * event. The presets and the frame builder are static, so both work without an editor instance.
 */
#include "PreampEditor.h"

#include "plugins/pre/processor/PreampProcessor.h"

namespace jx::pages
{
WebResourceTable pre();
}

namespace jx::pre
{
const PresetTable& PreampEditor::factoryPresets()
{
    // Choice values are zero-based indices into the parameter table's lists: model 3 is Tube 76
    // and source 0 is Mic. Gain is in the parameter's own range, -25 to 80.
    static const PresetTable presets {
        { "Console Channel", { { "model", 1.0f }, { "source", 1.0f }, { "gain", 0.0f } } },
        { "Mic It Up", { { "model", 1.0f }, { "source", 0.0f }, { "gain", 40.0f } } },
        { "Pushed 73", { { "model", 1.0f }, { "source", 0.0f }, { "gain", 70.0f }, { "z", 1.0f } } },
        { "American Punch", { { "model", 2.0f }, { "source", 1.0f }, { "gain", 20.0f } } },
        { "Broadcast Bloom", { { "model", 3.0f }, { "source", 0.0f }, { "gain", 28.0f } } },
        { "Basement Demo", { { "model", 4.0f }, { "gain", 8.0f } } },
        { "Clean Wire", { { "model", 0.0f }, { "gain", 0.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> PreampEditor::getResource (const juce::String& path)
{
    return findResource (pages::pre(), path);
}

juce::var PreampEditor::makeMeterFrame (const PreampProcessor& processor)
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", (double) processor.meterIn.load());
    frame->setProperty ("out", (double) processor.meterOut.load());
    frame->setProperty ("ag", (double) processor.meterAutogain.load());
    frame->setProperty ("stress", (double) processor.meterStress.load());
    frame->setProperty ("flux", (double) processor.meterFlux.load());
    frame->setProperty ("eff", (double) processor.meterEff.load());
    frame->setProperty ("rail", (double) processor.supplyGain.load());
    // The var shares ownership of the reference-counted object, so the frame outlives the local
    // pointer.
    return juce::var (frame.get());
}

PreampEditor::PreampEditor (PreampProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXPre", pages::pre, { 210, 360, 800, 1400, 356, 606 }, &PreampEditor::factoryPresets }),
      preamp (owner)
{
}

PreampEditor::~PreampEditor()
{
    // Stops the callback while this class's override and its preamp reference still exist.
    stopTimer();
}

void PreampEditor::timerCallback()
{
    emit ("meters", makeMeterFrame (preamp));
}
} // namespace jx::pre
