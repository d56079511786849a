/*
 * Checks the parts of the editor that need no open window: its factory presets and the resources
 * it serves to the page. The preset tests apply presets to a real processor and read the
 * parameters back through the test harness, covering the values a preset sets, those it resets and
 * those it keeps. The resource test asks for paths and expects content or nothing.
 */
#include "plugins/vz/editor/VersatileEqEditor.h"
#include "plugins/vz/processor/JxVzAudioProcessor.h"
#include "tests/support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace jx;
using namespace jx::vz;

namespace
{
// Members are constructed in this order and destroyed in reverse: JUCE must be initialised before
// the processor exists and outlive it, and the harness holds on to the processor.
struct PresetHost
{
    juce::ScopedJuceInitialiser_GUI gui;
    JxVzAudioProcessor processor;
    test::ProcessorHarness host { processor };

    float get (const char* id) { return host.get (id); }
    float defaultOf (const char* id)
    {
        const auto* parameter = host.parameter (id);
        // getDefaultValue is normalised to 0..1, so it is converted to the parameter's own range
        // before it can be compared with get.
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    }
    void apply (int index)
    {
        applyFactoryPreset (processor, processor.getParameterTree(), VersatileEqEditor::factoryPresets(), index,
                            defaultPresetKeepList());
    }
};
} // namespace

TEST (VzPresets, EightNamedPresetsThatOnlyNameBankAParametersTheyCanHold)
{
    PresetHost h;
    const auto& presets = VersatileEqEditor::factoryPresets();
    const char* const names[] = { "Manual Reference (Default)", "Vocal Air & Body", "Drum Bus Punch", "Mud Cut & Sheen",
                                  "Silky Master", "Surgical Notch", "Rumble & Hiss Guard", "Iron Drive Stop (Demo)" };
    ASSERT_EQ (presets.size(), std::size (names));
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, names[i]);
    // The default preset lists no values: applying it amounts to the reset that comes with any
    // preset.
    EXPECT_TRUE (presets[0].values.empty());

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = h.host.parameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Bank B's parameters carry this suffix in their names; presets may name bank A's
            // alone.
            EXPECT_FALSE (parameter->getName (64).endsWith ("(B)")) << id;
            // The round trip through the normalised range shows that the parameter can hold the
            // value: one out of range or between steps would come back changed.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1.0e-2) << preset.name << " " << id;
        }
}

TEST (VzPresets, APresetResetsBankBListenMixAndTheModeAndKeepsFrameCalAndPower)
{
    PresetHost h;
    // Parameters moved before the preset is applied. Surgical Notch names none of them, so
    // afterwards each must be back at its default unless it is on the keep list.
    const std::pair<const char*, float> moved[] = {
        { "chassis", 3.0f }, { "cal", 2.0f }, { "power", 0.0f }, { "channelmode", 2.0f }, { "bank", 1.0f },
        { "listen", 3.0f }, { "mix", 40.0f }, { "pair", 0.5f }, { "b2gainb", -9.0f }, { "hponb", 1.0f },
        { "b4shapeb", 4.0f }, { "b1dyn", 1.0f }, { "b3thresh", -12.0f }, { "input", -3.0f }, { "delta", 1.0f },
    };
    for (const auto& [id, value] : moved)
        h.host.set (id, value);

    h.apply (5);   // "Surgical Notch"

    for (const auto& [id, value] : moved)
    {
        const bool kept = juce::StringArray { "chassis", "cal", "power" }.contains (id);
        EXPECT_NEAR (h.get (id), kept ? value : h.defaultOf (id), 1.0e-3) << id;
    }
    // Values are in the parameters' own terms; a choice such as hpslope or b3shape is given by its
    // index.
    const std::pair<const char*, float> applied[] = { { "hpon", 1.0f }, { "hpfreq", 40.0f }, { "hpslope", 3.0f },
                                                      { "b3shape", 4.0f }, { "b3freq", 3150.0f }, { "b3q", 10.0f } };
    for (const auto& [id, value] : applied)
        EXPECT_NEAR (h.get (id), value, 1.0e-2) << id;
    // Bank B's twins of the preset's values stay at their defaults.
    EXPECT_NEAR (h.get ("b3shapeb"), h.defaultOf ("b3shapeb"), 1.0e-6);
    // The preset moves hpfreq to 40, and its bank B twin must not follow.
    EXPECT_NEAR (h.get ("hpfreqb"), h.defaultOf ("hpfreqb"), 1.0e-3);
}

TEST (VzPresets, AnIndexOutOfRangeChangesNothing)
{
    PresetHost h;
    h.host.set ("b2gain", 4.0f);
    h.host.set ("channelmode", 1.0f);
    // One below the first index, one past the last of the eight, and one far out. Neither the
    // preset's values nor the reset may be applied.
    for (int index : { -1, 8, 1000 })
    {
        h.apply (index);
        EXPECT_EQ (h.get ("b2gain"), 4.0f) << index;
        EXPECT_EQ (h.get ("channelmode"), 1.0f) << index;
    }
}

TEST (VzEditorResources, ServesThePageItsScriptAndTheFrameworkLibraryOnly)
{
    for (const auto* path : { "/", "/index.html", "/jx-vz.js", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (VersatileEqEditor::getResource (path).has_value()) << path;
    // Paths have to match exactly: a parent-directory path, a near miss of a served name and an
    // empty path all give no resource.
    for (const auto* path : { "/vz-module.js", "/../index.html", "/index.htm", "" })
        EXPECT_FALSE (VersatileEqEditor::getResource (path).has_value()) << path;
    EXPECT_EQ (VersatileEqEditor::getResource ("/")->mimeType, "text/html; charset=utf-8");
    EXPECT_EQ (VersatileEqEditor::getResource ("/jx-vz.js")->mimeType, "text/javascript");
}
