/*
 * Runs the faceplate page: the constructor hands the shared editor its page, presets and natives,
 * and each timer tick then sends a meter frame. Every eighth tick also offers the current settings
 * to the transfer probe, which decides whether there is a new curve to emit. The natives hold a
 * reference to that same probe, so a page asking for its state makes the next offer measure again.
 */
#include "CurveCompEditor.h"

#include "CurveMeterFrame.h"
#include "CurveNatives.h"
#include "plugins/ostrel/processor/CurveCompProcessor.h"

namespace jx::pages
{
WebResourceTable ostrel();
}

namespace jx::ostrel
{

const PresetTable& CurveCompEditor::factoryPresets()
{
    // Choices are given as indices into the labels of parameterTable: ratio 5 is "10:1 Opto" and
    // ratio 7 is "Nuke". Built once, on the first call.
    static const PresetTable presets {
        { "Factory Start 6:1 (5-5-5-5)", {} },
        { "Vocal 6:1 Classic", { { "attack", 5.0f }, { "release", 4.0f }, { "input", 5.0f } } },
        { "Aggressive Vocal", { { "attack", 3.0f }, { "release", 1.0f }, { "audiomode", 1.0f }, { "audiohp", 1.0f },
                                { "detmode", 1.0f }, { "input", 10.0f } } },
        { "Opto Leveler (LA-2 style)", { { "ratio", 5.0f }, { "attack", 10.0f }, { "release", 0.0f }, { "detmode", 1.0f },
                                         { "input", 6.0f } } },
        { "FET Six (fast)", { { "attack", 2.0f }, { "release", 4.0f }, { "input", 6.0f } } },
        { "Acoustic 6:1 (7-2-5-7)", { { "input", 9.6f }, { "attack", 2.0f }, { "release", 5.0f }, { "audiohp", 1.0f },
                                      { "detmode", 1.0f } } },
        { "Kick Opto", { { "ratio", 5.0f }, { "attack", 10.0f }, { "release", 0.0f }, { "detmode", 1.0f }, { "input", 8.0f } } },
        { "Drum Room Nuke", { { "ratio", 7.0f }, { "input", 24.0f }, { "attack", 6.0f }, { "release", 2.5f } } },
        { "Tape 2:1 (Dist 3)", { { "ratio", 1.0f }, { "audiomode", 2.0f }, { "attack", 1.0f }, { "release", 1.0f },
                                 { "input", 3.0f } } },
        { "Brit Bass Amp (Demo)", { { "brit", 1.0f }, { "ratio", 7.0f }, { "attack", 1.5f }, { "release", 2.0f },
                                    { "input", 15.0f } } },
        { "Reverse Swell (Demo)", { { "brit", 1.0f }, { "ratio", 7.0f }, { "attack", 2.0f }, { "release", 6.5f },
                                    { "input", 20.0f } } },
    };
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> CurveCompEditor::getResource (const juce::String& path)
{
    return findResource (pages::ostrel(), path);
}

// The base is constructed before probe, so the natives factory only binds a reference to it; the
// natives first use it when the page calls getUiState.
CurveCompEditor::CurveCompEditor (CurveCompProcessor& owner)
    : PluginEditor (owner, owner.getParameterTree(),
                    { "JXOstrel", pages::ostrel, { 420, 360, 1600, 1250, 712, 606 }, &CurveCompEditor::factoryPresets,
                      defaultPresetKeepList(), true,
                      [this] (PluginEditor& editor) { return makeCurveNatives (editor.getContext(), probe); } }),
      curve (owner)
{
}

CurveCompEditor::~CurveCompEditor()
{
    // Ends the ticks while curve and probe, which the callback uses, still exist.
    stopTimer();
}

void CurveCompEditor::timerCallback()
{
    emit ("meters", makeCurveMeterFrame (curve, lastAttackSequence));

    if (++tickCounter > 7)
    {
        // At 30 Hz the settings are compared about every 267 ms, so dragging a knob does not start
        // a sweep on each tick.
        tickCounter = 0;
        updateTransfer();
    }
}

void CurveCompEditor::updateTransfer()
{
    // cal is not part of CurveSettings, so it travels beside them into the probe's key and scale.
    const auto calibration = curve.values().plain (param ("cal"));

    if (auto payload = probe.update (curve.readSettings(), calibration))
        emit ("transfer", *payload);
}
} // namespace jx::ostrel
