/*
 * Connects the strip's processor to its web page: it supplies the presets, the page's files and
 * the native functions, and packs meters and curves into objects the page can read. Meter values
 * come straight from the processor's atomics, curves as a copy from its curve probe. The probe is
 * enabled when the editor is built and disabled when it goes.
 */
#include "StripEditor.h"

#include "plugins/strip/processor/StripCurveProbe.h"
#include "plugins/strip/processor/StripPresets.h"
#include "plugins/strip/processor/StripProcessor.h"

namespace jx::pages
{
WebResourceTable strip();
}

namespace jx::strip
{
namespace
{
juce::String text (std::string_view s)
{
    // A string_view need not end in a zero, so its length in bytes goes along.
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}
} // namespace

const PresetTable& StripEditor::factoryPresets()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for every editor.
    static const PresetTable presets = []
    {
        PresetTable table;
        for (const auto& recipe : recipes)
        {
            FactoryPreset preset { text (recipe.name), {} };
            // A recipe owns the half-open range first to last of the shared recipePairs, so equal
            // bounds give a preset with no values.
            for (auto i = recipe.first; i < recipe.last; ++i)
                preset.values.emplace_back (text (recipePairs[i].id), recipePairs[i].value);
            table.push_back (std::move (preset));
        }
        return table;
    }();
    return presets;
}

std::optional<juce::WebBrowserComponent::Resource> StripEditor::getResource (const juce::String& path)
{
    return findResource (pages::strip(), path);
}

std::vector<NamedNative> StripEditor::makeNatives (PluginEditor& editor)
{
    // A local pool: natives are picked from it by name, and what is not picked goes no further
    // than this function. The push order below is the page's order.
    auto shared = makeSharedNatives (editor.getContext());
    std::vector<NamedNative> natives;
    natives.push_back (takeNative (shared, "applyPreset"));
    natives.push_back (makePresetNamesNative (editor.getContext()));
    natives.push_back (takeNative (shared, "getUiState"));
    natives.push_back (takeNative (shared, "saveUiSettings"));
    natives.push_back (takeNative (shared, "bringToFront"));
    natives.push_back (faceSizeNative (editor));
    natives.push_back (takeNative (shared, "getAbSlots"));
    natives.push_back (takeNative (shared, "saveAbSlots"));
    return natives;
}

// The base gets static functions for the page, presets and natives, which need no finished
// StripEditor; the strip reference is bound only after the base constructor returns.
StripEditor::StripEditor (StripProcessor& owner)
    : FaceLockedEditor (owner, owner.getParameterTree(),
                        { .folderWord = "JXStrip",
                          .page = pages::strip,
                          .geometry = {},   // from the fit
                          .presets = &StripEditor::factoryPresets,
                          .natives = &StripEditor::makeNatives },
                        { fit, PageListening::firstNativeCall }),
      strip (owner)
{
    // Both curves are measured again for this editor, unchanged or not.
    strip.curveProbe().enable();
}

StripEditor::~StripEditor()
{
    strip.curveProbe().disable();
    // Stopped while this class's overrides still exist; once this destructor ends, makeMeters and
    // makeCurves can no longer be reached.
    stopTimer();
}

juce::var StripEditor::makeMeterFrame (const StripProcessor& p)
{
    // Each value is loaded once, so the frame and its slot objects show the same number. The loads
    // are separate, though, so one frame may mix values from neighbouring blocks.
    const auto in = (double) p.meterIn.load();
    const auto out = (double) p.meterOut.load();
    const auto ag = (double) p.meterAutogain.load();
    const auto gr = (double) p.meterGr.load();
    const auto rail = (double) p.internalRail.load();
    // The slots show the rail after the supply, the frame itself the rail before it: a rail of
    // 0.98 with a supply gain of 0.95 reads 0.931 in the slots and 0.98 in the frame.
    const auto suppliedRail = rail * (double) p.supplyGain.load();

    // Each slot's object starts with what every slot shows.
    const auto slot = [&] (std::initializer_list<std::pair<const char*, double>> own)
    {
        juce::DynamicObject::Ptr object (new juce::DynamicObject());
        object->setProperty ("in", in);
        object->setProperty ("out", out);
        object->setProperty ("ag", ag);
        object->setProperty ("rail", suppliedRail);

        // Set after the shared properties, so a slot's own key of the same name would replace the
        // shared value.
        for (const auto& [key, value] : own)
            object->setProperty (key, value);

        // The var takes its own reference to the object, which therefore outlives the local
        // pointer.
        return juce::var (object.get());
    };

    juce::DynamicObject::Ptr frame (new juce::DynamicObject());
    frame->setProperty ("in", in);
    frame->setProperty ("out", out);
    frame->setProperty ("gr", gr);
    frame->setProperty ("ag", ag);
    frame->setProperty ("rail", rail);
    frame->setProperty ("clipavg", (double) p.clipAvgDb.load());
    frame->setProperty ("clipmax", (double) p.clipPeakDb.load());
    frame->setProperty ("pre", slot ({ { "stress", (double) p.preStress.load() }, { "flux", (double) p.preFlux.load() }, { "eff", 0.0 } }));
    frame->setProperty ("eq", slot ({ { "color", 0.0 }, { "dyn", 0.0 }, { "filt", 0.0 }, { "iron", 0.0 } }));
    frame->setProperty ("comp", slot ({ { "gr", gr }, { "grc", gr }, { "grr", 0.0 }, { "cv", 0.0 }, { "stg", 0.0 },
                                        { "tube", 0.0 }, { "mem", 0.0 }, { "flux", 0.0 } }));
    return juce::var (frame.get());
}

int StripEditor::curvesCount() const
{
    // A running count, not the number of curves: a change in it means that makeCurves has
    // something new to send.
    return strip.curveProbe().measurements();
}

juce::var StripEditor::makeCurves()
{
    // A copy, so the probe may publish again while the payload is built. Before the first
    // measurement its arrays hold zeros.
    const auto curves = strip.curveProbe().curves();
    juce::DynamicObject::Ptr payload (new juce::DynamicObject());
    payload->setProperty ("eqf", pageArray (curves.eq.frequencies));
    payload->setProperty ("eqdb", pageArray (curves.eq.db));
    payload->setProperty ("cin", pageArray (curves.comp.inDb));
    payload->setProperty ("cout", pageArray (curves.comp.outDb));
    return juce::var (payload.get());
}
} // namespace jx::strip
