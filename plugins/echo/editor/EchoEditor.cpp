/*
 * Connects the echo's web page to its processor: it supplies the presets, the list of parameters
 * they leave alone and the page files to the shared editor base, and sends meter readings to the
 * page from a timer. The preset, resource and meter functions are static, so they work without an
 * editor instance.
 */
#include "EchoEditor.h"

#include "plugins/echo/processor/EchoProcessor.h"

namespace jx::pages
{
WebResourceTable echo();
}

namespace jx::echo
{
// Built on the first call and shared from then on. The keys are plain strings that must match IDs
// in `parameterTable`; unlike `param`, nothing here checks them at compile time. Mode counts from
// 0 here, whereas the engine receives it plus one.
const PresetTable& EchoEditor::factoryPresets()
{
    // Mode and arrow values are choice indices (mode 7 is "8: Head 2 + Spring", arrow 2 "REV").
    static const PresetTable presets {
        { "Manual Reference", {} },
        { "Rockabilly Slap", { { "mode", 0.0f }, { "rate", 0.78f }, { "intensity", 0.12f }, { "echovol", 0.65f },
                               { "revvol", 0.0f } } },
        { "Vocal Chamber", { { "mode", 7.0f }, { "rate", 0.55f }, { "intensity", 0.30f }, { "echovol", 0.55f },
                             { "revvol", 0.55f }, { "tension", 0.6f } } },
        { "Dub Bloom", { { "mode", 5.0f }, { "rate", 0.38f }, { "intensity", 0.62f }, { "echovol", 0.8f },
                         { "revvol", 0.25f }, { "bass", 0.35f }, { "treble", -0.2f } } },
        { "Reverse Dream", { { "mode", 8.0f }, { "arrow", 2.0f }, { "rate", 0.45f }, { "intensity", 0.45f },
                             { "echovol", 0.75f }, { "revvol", 0.45f } } },
        { "Palindrome Verse", { { "mode", 3.0f }, { "arrow", 1.0f }, { "rate", 0.5f }, { "intensity", 0.5f },
                                { "echovol", 0.7f } } },
        { "Haunted Loop (Demo)", { { "mode", 10.0f }, { "erase", 1.0f }, { "wowwear", 0.8f }, { "intensity", 0.55f },
                                   { "rate", 0.35f }, { "echovol", 0.85f }, { "revvol", 0.4f } } },
        { "Runaway (Demo)", { { "mode", 5.0f }, { "intensity", 1.0f }, { "rate", 0.42f }, { "echovol", 0.8f },
                              { "revvol", 0.0f } } },
    };
    return presets;
}

const juce::StringArray& EchoEditor::presetKeepList()
{
    // The echo has no autogain; unit, pair and draw return to their defaults with every preset.
    static const juce::StringArray keep { "chassis", "cal", "power" };
    return keep;
}

std::optional<juce::WebBrowserComponent::Resource> EchoEditor::getResource (const juce::String& path)
{
    return findResource (pages::echo(), path);
}

// The base is constructed before `echo` is bound, so what it is given here comes from static
// functions and the constructor argument, not from members.
EchoEditor::EchoEditor (EchoProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { .folderWord = "JXEcho",
                      .page = pages::echo,
                      .geometry = { 300, 300, 1500, 1300, 712, 606 },
                      .presets = &EchoEditor::factoryPresets,
                      .presetKeepList = presetKeepList() }),
      echo (owner)
{
}

EchoEditor::~EchoEditor()
{
    // Stopped while this class is still whole, so that no callback arrives during the teardown of
    // its members and base.
    stopTimer();
}

juce::var EchoEditor::makeMeterFrame (const EchoProcessor& p)
{
    // The returned var holds a reference count on the object and frees it with the last copy. The
    // meters are loaded one by one, so a frame may combine values from two neighbouring slices.
    auto* frame = new juce::DynamicObject();
    frame->setProperty ("in", p.meterIn.load());
    frame->setProperty ("out", p.meterOut.load());
    frame->setProperty ("ips", p.meterIps.load());
    frame->setProperty ("motor", p.meterMotor.load());
    frame->setProperty ("gain", p.meterGain.load());
    frame->setProperty ("sat", p.meterSat.load());
    frame->setProperty ("splice", p.meterSplice.load());
    frame->setProperty ("ghost", p.meterGhost.load());
    frame->setProperty ("spring", p.meterSpring.load());
    // The supply gain as it stands, not the reduced share that `readSettings` passes to the
    // engine.
    frame->setProperty ("rail", p.supplyGain.load());
    return juce::var (frame);
}

void EchoEditor::timerCallback()
{
    // A hidden page gets no frames; the timer keeps running and sending resumes when the page is
    // visible again.
    if (! getBrowser().isVisible())
        return;

    emit ("meters", makeMeterFrame (echo));
}
} // namespace jx::echo
