/*
 * Joins the three-slot compressor's processor to its web page. The shared editor base is given the
 * page, presets and natives as options; the overrides then supply the meter frame from the
 * processor's live values and the curves from its probe. The probe is enabled for as long as the
 * editor exists, and its measurement count goes with the curves.
 */
#include "ClampEditor.h"

#include "ClampPresets.h"
#include "plugins/clamp/processor/ClampCurveProbe.h"
#include "plugins/clamp/processor/ClampProcessor.h"

namespace jx::pages
{
WebResourceTable clamp();
}

namespace jx::clamp
{
const PresetTable& ClampEditor::factoryPresets()
{
    return chainPresets();
}

std::optional<juce::WebBrowserComponent::Resource> ClampEditor::getResource (const juce::String& path)
{
    return findResource (pages::clamp(), path);
}

std::vector<NamedNative> ClampEditor::makeNatives (PluginEditor& editor)
{
    // Natives are taken from the shared set by name; whatever else it holds is not passed on to
    // the page.
    auto shared = makeSharedNatives (editor.getContext());
    std::vector<NamedNative> natives;
    natives.push_back (takeNative (shared, "bringToFront"));
    natives.push_back (takeNative (shared, "applyPreset"));
    natives.push_back (makePresetNamesNative (editor.getContext()));

    // The page has no themes: its state is the build line alone.
    natives.push_back ({ "getUiState", [] (const juce::Array<juce::var>&, juce::WebBrowserComponent::NativeFunctionCompletion complete)
                         {
                             // The object is reference counted: Ptr holds it until the var has
                             // taken a reference of its own. The frames below are built the same
                             // way.
                             juce::DynamicObject::Ptr state (new juce::DynamicObject());
                             state->setProperty ("build", buildLine());
                             complete (juce::var (state.get()));
                         } });
    natives.push_back (faceSizeNative (editor));
    return natives;
}

// The base is built before the clamp reference is bound, so its options hold only constants and
// static functions. makeNatives is handed the editor as an argument for the same reason.
ClampEditor::ClampEditor (ClampProcessor& owner)
    : FaceLockedEditor (owner, owner.getParameterTree(),
                        { .folderWord = "JXClamp",
                          .page = pages::clamp,
                          .geometry = {},   // from the fit
                          .presets = &ClampEditor::factoryPresets,
                          .presetKeepList = chainPresetKeepList(),
                          .themes = false,
                          .natives = &ClampEditor::makeNatives },
                        { fit, PageListening::uiReadyEvent }),
      clamp (owner)
{
    // Every slot is measured again for this editor, unchanged or not.
    clamp.getProbe().enable();
}

ClampEditor::~ClampEditor()
{
    clamp.getProbe().disable();
    // Stopped while this class's overrides are still in place; once this body ends, virtual calls
    // no longer reach them.
    stopTimer();
}

// Each value is loaded on its own, so one frame can mix values written at different moments. Slot
// keys count from 1: slot 0 fills gr1 and in1.
juce::var ClampEditor::makeMeterFrame (const ClampProcessor& p)
{
    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", (double) p.meterIn.load());
    frame->setProperty ("out", (double) p.meterOut.load());

    for (int slot = 0; slot < numSlots; ++slot)
        frame->setProperty ("gr" + juce::String (slot + 1), (double) p.slotGrDb[(size_t) slot].load());

    for (int slot = 0; slot < numSlots; ++slot)
        frame->setProperty ("in" + juce::String (slot + 1), (double) p.slotInputDb[(size_t) slot].load());

    frame->setProperty ("ag", (double) p.meterAutogain.load());
    // The two supply factors multiply: an internal rail of 0.8 on a chassis supply of 0.9 shows as
    // 0.72.
    frame->setProperty ("rail", (double) p.internalRail.load() * (double) p.supplyGain.load());
    return juce::var (frame.get());
}

int ClampEditor::curvesCount() const
{
    return clamp.getProbe().measurements();
}

juce::var ClampEditor::makeCurves()
{
    // Rows of a slot never measured are zeros; the page ignores them.
    const auto curves = clamp.getProbe().curves();
    juce::DynamicObject::Ptr payload (new juce::DynamicObject());

    for (size_t slot = 0; slot < curves.size(); ++slot)
    {
        // Slot 0 becomes cin1 and cout1; the two arrays belong together, input and output levels
        // of one sweep.
        const auto n = juce::String ((int) slot + 1);
        payload->setProperty ("cin" + n, pageArray (curves[slot].inDb));
        payload->setProperty ("cout" + n, pageArray (curves[slot].outDb));
    }

    return juce::var (payload.get());
}
} // namespace jx::clamp
