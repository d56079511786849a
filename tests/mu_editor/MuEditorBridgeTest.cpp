/*
 * Checks what passes between the mu editor and its surroundings: factory presets written to the
 * processor's parameters, the resources served to the page, and the meter values packed for
 * display. The preset tests share a host that applies a preset by index with the default keep list
 * and reads parameters back by id. The resource and meter tests need no audio, while the crossfade
 * test has to process some before and after the preset.
 */
#include "plugins/mu/editor/MuMeterFrame.h"
#include "plugins/mu/editor/VariMuEditor.h"
#include "plugins/mu/processor/VariMuProcessor.h"
#include "tests/support/ProcessorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

using namespace jx;
using namespace jx::mu;

namespace
{
struct PresetHost
{
    // Members are built in this order and destroyed in reverse, so JUCE is up before the processor
    // exists and stays up until it is gone.
    juce::ScopedJuceInitialiser_GUI gui;
    VariMuProcessor processor;
    test::ProcessorHarness host { processor };

    float get (const char* id) { return host.get (id); }
    void apply (int index)
    {
        applyFactoryPreset (processor, processor.getParameterTree(), VariMuEditor::factoryPresets(), index,
                            defaultPresetKeepList());
    }
};
} // namespace

TEST (MuPresets, NineNamedPresetsThatOnlyNameRealParameters)
{
    PresetHost h;
    const auto& presets = VariMuEditor::factoryPresets();
    // An assertion that stops the test, since the next lines index as far as entry 6.
    ASSERT_EQ (presets.size(), 9u);
    EXPECT_EQ (presets[0].name, "Manual Reference (Default)");
    EXPECT_EQ (presets[6].name, "Worn Pair #6");
    EXPECT_TRUE (presets[0].values.empty());

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = h.host.parameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Converting to the 0..1 range clamps to the parameter's limits and snaps to its
            // steps, so a preset value the parameter cannot hold comes back changed.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1.0e-3) << preset.name << " " << id;
        }
}

TEST (MuPresets, ManualReferenceResetsAllButTheKeptControls)
{
    PresetHost h;
    const std::pair<const char*, float> moved[] = { { "cal", 2.0f }, { "chassis", 3.0f }, { "power", 0.0f },
                                                    { "autogain", 2.0f }, { "input", 7.0f }, { "bias", -0.4f },
                                                    { "timeconst", 4.0f }, { "channelmode", 2.0f }, { "unit", 5.0f },
                                                    { "iron", 1.5f }, { "delta", 1.0f } };
    for (const auto& [id, value] : moved)
        h.host.set (id, value);

    // Preset 0 holds no values, so whatever moves back here does so because a parameter the preset
    // does not name returns to its default.
    h.apply (0);

    for (const auto& [id, value] : moved)
    {
        const bool kept = defaultPresetKeepList().contains (id);
        const auto* parameter = h.host.parameter (id);
        // Defaults are stored in the 0..1 range and must be converted before they compare with the
        // plain values that get() returns.
        const float expected = kept ? value : parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_NEAR (h.get (id), expected, 1.0e-4) << id;
    }
}

TEST (MuPresets, WornPairChangesTheUnitWithACrossfadeAndLeavesPairDriftAlone)
{
    PresetHost h;
    h.host.prepare (48000.0, 256);
    auto audio = test::makeSine (2, 4800, 1000.0, 0.1f, 48000.0);
    // Plays 100 ms first, so that the preset arrives at a running processor.
    h.host.process (audio);

    h.apply (6);
    EXPECT_EQ (h.get ("unit"), 6.0f);
    EXPECT_NEAR (h.get ("bias"), 0.3f, 1.0e-4);
    EXPECT_NEAR (h.get ("input"), 6.0f, 1.0e-4);
    EXPECT_EQ (h.get ("pair"), 0.0f);

    auto block = test::makeSine (2, 256, 1000.0, 0.1f, 48000.0);
    // The new unit is picked up while processing. One block of 256 samples lasts about 5.3 ms at
    // 48 kHz, enough to start the crossfade and too short to finish it.
    h.host.process (block);
    const auto& slots = h.processor.slots();
    EXPECT_TRUE (slots.isCrossfading());
    EXPECT_EQ (slots.slotConfig (slots.activeSlot()).unit, 6);
}

TEST (MuResources, ServesThePageModuleAndFrameworkScriptsOnly)
{
    for (const auto* path : { "/", "/index.html", "/jx-mu.js", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (VariMuEditor::getResource (path).has_value()) << path;

    // The provider sees the whole request path: a query string makes it another file. (This
    // machine's web view hands over the path alone, so only the provider itself shows it.)
    for (const auto* path : { "/jx-mu.js?v=2", "/JX-MU.js", "/mu-module.js", "/jx-mu.bundle", "/jx-fet.js", "/index.htm" })
        EXPECT_FALSE (VariMuEditor::getResource (path).has_value()) << path;

    EXPECT_EQ (VariMuEditor::getResource ("/jx-mu.js")->mimeType, "text/javascript");
    EXPECT_TRUE (VariMuEditor::getResource ("/")->mimeType.startsWith ("text/html"));
}

TEST (MuMeters, TheSixKeysInOrderFromTheProcessorsMeters)
{
    juce::ScopedJuceInitialiser_GUI gui;
    VariMuProcessor processor;
    // The meters all get different values that a float holds exactly, so a swapped key shows up
    // and the double comparisons can be exact.
    processor.meterGr.store (4.5f);
    processor.meterIn.store (-12.0f);
    processor.meterOut.store (-16.5f);
    processor.meterAutogain.store (1.25f);
    processor.meterCv.store (22.0f);
    processor.meterBite.store (0.5f);

    const auto frame = makeMuMeterFrame (processor);
    const auto* object = frame.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());

    // Properties keep the order they were added in and the arrays compare element by element, so a
    // reordered frame fails as well as a missing key.
    EXPECT_EQ (keys, juce::StringArray ({ "gr", "in", "out", "ag", "cv", "bite" }));
    EXPECT_DOUBLE_EQ ((double) frame["gr"], 4.5);
    EXPECT_DOUBLE_EQ ((double) frame["out"], -16.5);
    EXPECT_DOUBLE_EQ ((double) frame["cv"], 22.0);
    EXPECT_DOUBLE_EQ ((double) frame["bite"], 0.5);
}
