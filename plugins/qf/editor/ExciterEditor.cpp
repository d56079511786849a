/*
 * Supplies the exciter's editor with its page, its factory presets and its live meters. The
 * constructor hands the preset table and the page's resource table to the shared editor base;
 * after that, a timer tick packs the processor's atomic meter values into one object and emits it
 * to the page.
 */
#include "ExciterEditor.h"

#include "plugins/qf/processor/ExciterProcessor.h"

namespace jx::pages
{
WebResourceTable qf();
}

namespace jx::qf
{
const PresetTable& ExciterEditor::factoryPresets()
{
    // Built on the first call and then shared. Values are in the parameters' own units, so harm 30
    // means 30 on the 0 to 100 knob.
    static const PresetTable presets {
        { "Manual Reference", {} },
        { "Vocal Air", { { "hftune", 4500.0f }, { "harm", 30.0f }, { "qfmix", 35.0f } } },
        { "Acoustic Sparkle", { { "hftune", 6000.0f }, { "harm", 25.0f }, { "qfmix", 30.0f } } },
        { "Mix Bus Sheen", { { "hftune", 3000.0f }, { "harm", 18.0f }, { "qfmix", 22.0f }, { "lftune", 60.0f },
                             { "girth", 15.0f }, { "autogain", 1.0f } } },
        { "Drum Snap & Weight", { { "hftune", 2000.0f }, { "harm", 40.0f }, { "qfmix", 30.0f }, { "lftune", 100.0f },
                                  { "girth", 45.0f } } },
        { "Kick Girth", { { "qfmix", 0.0f }, { "lftune", 55.0f }, { "girth", 55.0f } } },
        { "Bass Guitar Bloom", { { "hftune", 1400.0f }, { "harm", 20.0f }, { "qfmix", 25.0f }, { "lftune", 90.0f },
                                 { "girth", 40.0f } } },
        { "Cassette Restore", { { "hftune", 5000.0f }, { "harm", 55.0f }, { "qfmix", 45.0f } } },
        { "Fizz Stop (Demo)", { { "hftune", 700.0f }, { "harm", 100.0f }, { "qfmix", 100.0f } } },
        { "Sub Slam (Demo)", { { "qfmix", 0.0f }, { "lftune", 60.0f }, { "girth", 100.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> ExciterEditor::getResource (const juce::String& path)
{
    return findResource (pages::qf(), path);
}

ExciterEditor::ExciterEditor (ExciterProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXQf", pages::qf, { 210, 360, 800, 1400, 356, 606 }, &ExciterEditor::factoryPresets }),
      exciter (owner)
{
}

ExciterEditor::~ExciterEditor()
{
    // Stopped here, while this class is still whole, so that no tick arrives during the base
    // class's destruction.
    stopTimer();
}

juce::var ExciterEditor::makeMeterFrame (const ExciterProcessor& p)
{
    // The returned var holds a counted reference, so the object needs no delete. The meters are
    // loaded one by one, so a frame may mix values from neighbouring blocks.
    auto* frame = new juce::DynamicObject();
    frame->setProperty ("in", p.meterIn.load());
    frame->setProperty ("out", p.meterOut.load());
    frame->setProperty ("side", p.meterSide.load());
    frame->setProperty ("gr", p.meterGr.load());
    frame->setProperty ("stress", p.meterStress.load());
    frame->setProperty ("ag", p.meterAutogain.load());
    frame->setProperty ("rail", p.supplyGain.load());
    return juce::var (frame);
}

void ExciterEditor::timerCallback()
{
    emit ("meters", makeMeterFrame (exciter));
}
} // namespace jx::qf
