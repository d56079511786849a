/*
 * Checks the factory recipes, from the table itself to what applying one does to a live processor.
 * Each test applies recipes by index through the shared preset code and reads the parameters back
 * through a StripRig. A recipe lists only some parameters, so several tests first move others away
 * from their defaults to see whether they are reset, kept or left alone.
 */
#include "StripTestRig.h"
#include "plugins/strip/editor/StripEditor.h"
#include "plugins/strip/processor/StripPresets.h"
#include "shell/editor/FactoryPreset.h"

namespace jx::test
{
namespace
{
void apply (StripRig& rig, int index)
{
    applyFactoryPreset (rig.processor, rig.processor.getParameterTree(), strip::StripEditor::factoryPresets(), index,
                        defaultPresetKeepList());
}

// Pairs come in the processor's parameter order with plain values, so two snapshots of one rig can
// be compared directly as vectors.
std::vector<std::pair<juce::String, float>> allValues (StripRig& rig)
{
    std::vector<std::pair<juce::String, float>> values;
    for (auto* p : rig.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            values.emplace_back (ranged->getParameterID(), rig.get (ranged->getParameterID()));
    return values;
}

TEST (StripRecipes, FourteenNamedRecipesOf134Pairs)
{
    const auto& presets = strip::StripEditor::factoryPresets();
    // Has to hold before presets[13] is read below.
    ASSERT_EQ (presets.size(), 14u);
    EXPECT_EQ (presets[0].name, "Flat Channel (Default)");
    EXPECT_EQ (presets[7].name, "Snare - Crack");
    EXPECT_EQ (presets[13].name, "Porta Lo-Fi");

    size_t pairs = 0;
    for (const auto& preset : presets)
        pairs += preset.values.size();
    EXPECT_EQ (pairs, 134u);
    // The default recipe has no pairs, so all its effect comes from the reset that applying any
    // recipe brings.
    EXPECT_TRUE (presets[0].values.empty());
}

TEST (StripRecipes, EveryPairNamesARealParameterAndLandsOnItsValue)
{
    const auto& presets = strip::StripEditor::factoryPresets();
    for (int index = 0; index < (int) presets.size(); ++index)
    {
        // A fresh rig per recipe, so a value left by the one before cannot pass for this one's.
        StripRig rig;
        apply (rig, index);
        for (const auto& [id, value] : presets[(size_t) index].values)
        {
            ASSERT_NE (rig.host.parameter (id), nullptr) << id;
            // Leaves room for a value snapped to its range's step, up to half of a 0.1 step, yet a
            // choice off by one still fails.
            EXPECT_NEAR (rig.get (id), value, 0.051f) << presets[(size_t) index].name << ": " << id;
        }
    }
}

TEST (StripRecipes, FlatChannelResetsAllButTheKeepList)
{
    StripRig rig;
    // Fills the rig with another recipe's values first, so the reset has something to undo.
    apply (rig, 7);
    rig.set ("chassis", 3.0f);
    rig.set ("cal", 2.2f);
    rig.set ("power", 0.0f);
    rig.set ("autogain", 1.0f);
    rig.set ("mix", 40.0f);
    rig.set ("unit", 5.0f);

    apply (rig, 0);

    StripRig fresh;
    for (const auto& [id, value] : allValues (rig))
    {
        // These four are meant to survive and are compared with their set values below; mix and
        // unit, also moved above, must return to default.
        if (id == "chassis" || id == "cal" || id == "power" || id == "autogain")
            continue;
        EXPECT_FLOAT_EQ (value, fresh.get (id)) << id;
    }
    EXPECT_EQ (rig.get ("chassis"), 3.0f);
    EXPECT_NEAR (rig.get ("cal"), 2.2f, 1e-4f);
    EXPECT_EQ (rig.get ("power"), 0.0f);
    EXPECT_EQ (rig.get ("autogain"), 1.0f);
}

TEST (StripRecipes, IndexOutsideTheTableChangesNothing)
{
    StripRig rig;
    apply (rig, 5);
    // Moves mix off its default of 100, so an index that wrongly triggered a reset would show up
    // too.
    rig.set ("mix", 30.0f);
    const auto before = allValues (rig);
    // With 14 recipes the last valid index is 13, so 14 is the first one past the end.
    for (const int index : { 14, 15, -1, 1000 })
    {
        apply (rig, index);
        EXPECT_EQ (allValues (rig), before) << index;
    }
}

TEST (StripRecipes, CrushLeavesTwentyTheOnlyRatioSwitchOn)
{
    StripRig rig;
    // Turned on beforehand to show that the recipe also clears a ratio switch it finds on.
    rig.set ("fetr8", 1.0f);
    apply (rig, 12);
    EXPECT_EQ (rig.get ("fetr4"), 0.0f);
    EXPECT_EQ (rig.get ("fetr8"), 0.0f);
    EXPECT_EQ (rig.get ("fetr12"), 0.0f);
    EXPECT_EQ (rig.get ("fetr20"), 1.0f);
    EXPECT_EQ (rig.get ("eqpos"), 1.0f);
}
} // namespace
} // namespace jx::test
