/*
 * Connects the FET processor to its web page by pushing readings from a timer. Each tick emits a
 * meter frame, and every eighth tick also asks the transfer probe for a new compression curve. The
 * presets, page files and sizes go to the shared PluginEditor base, which does the rest of the
 * page handling.
 */
#include "FetCompEditor.h"

#include "FetMeterFrame.h"
#include "plugins/fet/processor/FetCompProcessor.h"

namespace jx::pages
{
WebResourceTable fet();
}

namespace jx::fet
{

const PresetTable& FetCompEditor::factoryPresets()
{
    // Built on the first call and then shared, so the returned reference stays valid for every
    // editor.
    static const PresetTable presets {
        { "Manual Reference (Default)", {} },
        { "Vocal Leveler 4:1", { { "input", 4.0f }, { "attack", 0.5f }, { "release", 400.0f } } },
        { "Drum Smash (ALL)", { { "r8", 1.0f }, { "r12", 1.0f }, { "r20", 1.0f }, { "input", 6.0f },
                                { "release", 150.0f }, { "mix", 65.0f } } },
        { "Snare Crush 760", { { "model", 1.0f }, { "ratio", 10.0f }, { "thresh", -14.0f }, { "attack", 0.25f },
                               { "release", 100.0f }, { "gateon", 1.0f }, { "gatethresh", -36.0f }, { "limiter", 1.0f } } },
        { "Bass Germanium", { { "model", 2.0f }, { "dirty", 1.0f }, { "knee", 3.0f }, { "ratio", 3.0f },
                              { "thresh", -20.0f }, { "schpf", 60.0f } } },
        { "Blue Stripe Drive", { { "rev", 1.0f }, { "r8", 1.0f }, { "r4", 0.0f }, { "bias", 0.4f }, { "input", 6.0f } } },
        { "Precision Glue", { { "model", 3.0f }, { "ratio", 2.0f }, { "thresh", -18.0f }, { "knee", 5.0f },
                              { "attack", 10.0f }, { "release", 300.0f } } },
        { "Starved Cell (Demo)", { { "bias", 1.0f }, { "input", 8.0f } } },
        { "Triode Furnace (Demo)", { { "stage", 2.0f }, { "drive", 2.0f }, { "input", 6.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> FetCompEditor::getResource (const juce::String& path)
{
    return findResource (pages::fet(), path);
}

FetCompEditor::FetCompEditor (FetCompProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXFet", pages::fet, { 420, 360, 1600, 1250, 712, 606 }, &FetCompEditor::factoryPresets }),
      fet (owner)
{
}

FetCompEditor::~FetCompEditor()
{
    // Stops the ticks before probe and the other members are destroyed, since a later callback
    // would use them.
    stopTimer();
}

void FetCompEditor::timerCallback()
{
    // The sequence number is passed by reference and kept in the editor, so it carries over from
    // frame to frame.
    emit ("meters", makeFetMeterFrame (fet, lastAttackSequence));

    // At 30 ticks a second the curve is checked about 3.75 times a second, which spares the
    // costlier probe work while a control is being dragged.
    if (++tickCounter >= 8)
    {
        tickCounter = 0;
        updateTransfer();
    }
}

void FetCompEditor::updateTransfer()
{
    const auto calibration = fet.values().plain (fet::param ("cal"));

    // The probe returns nothing while its key is unchanged, so the page gets a curve only when
    // there is a new one.
    if (auto payload = probe.update (fet.readSettings(), calibration))
        emit ("transfer", *payload);
}
} // namespace jx::fet
