/*
 * Checks what the editor offers around the preamp: factory presets, the meter frame and the
 * resources served to its page. The preset tests share a fixture that writes parameters in plain
 * units, applies a preset by index and reads the values back. A listener attached after the setup
 * records which notifications a preset change sends to the host. The two bridge tests use the
 * editor's static functions, so no editor window is created.
 */
#include "plugins/pre/editor/PreampEditor.h"
#include "plugins/pre/processor/PreampProcessor.h"

#include <gtest/gtest.h>

using namespace jx;
using namespace jx::pre;

namespace
{
// What a host hears: every change and every gesture, in order.
struct HostRecord : juce::AudioProcessorListener
{
    // Registers itself for its whole lifetime, so it must be destroyed before the processor it
    // refers to.
    explicit HostRecord (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostRecord() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.push_back ({ 'v', index }); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index }); }
    // Must be overridden because it is pure virtual in the base, but it is left out of events,
    // which hold only value changes and gestures.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<std::pair<char, int>> events;
};

// Member order matters: JUCE is initialised before the processor is built and shut down after it
// is destroyed, and tree can only be bound once processor exists.
struct PresetFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    PreampProcessor processor;
    juce::AudioProcessorValueTreeState& tree = processor.getParameterTree();

    void set (const char* id, float plain)
    {
        auto* p = tree.getParameter (id);
        // The host-facing setter expects 0 to 1, so the plain value is normalised first. This
        // notifies listeners, which is why tests do it before creating a HostRecord.
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    float get (const char* id) const { return tree.getRawParameterValue (id)->load(); }

    void apply (int index)
    {
        applyFactoryPreset (processor, tree, PreampEditor::factoryPresets(), index, defaultPresetKeepList());
    }
};
} // namespace

TEST_F (PresetFixture, SevenPresetsNamingOnlyRealParametersWithinRange)
{
    const auto& presets = PreampEditor::factoryPresets();
    ASSERT_EQ (presets.size(), 7u);
    EXPECT_EQ (presets[0].name, "Console Channel");
    EXPECT_EQ (presets[2].name, "Pushed 73");
    EXPECT_EQ (presets[5].name, "Basement Demo");
    EXPECT_EQ (presets[6].name, "Clean Wire");

    for (const auto& preset : presets)
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = tree.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // Conversion clamps to the parameter's range and snaps to its steps, so a preset value
            // that is out of range or between steps would come back changed.
            EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, 1e-3) << preset.name << " " << id;
        }
}

TEST_F (PresetFixture, IndicesOutsideTheTableChangeNothing)
{
    set ("gain", 33.0f);
    set ("model", 4.0f);

    // 7 is the first index past the seven presets, -1 the first below them.
    for (int index : { 7, -1, 1000 })
    {
        // Created anew for each index and after the two set calls, so any event in it comes from
        // apply.
        HostRecord host (processor);
        apply (index);
        EXPECT_TRUE (host.events.empty()) << index;
        EXPECT_EQ (get ("gain"), 33.0f);
        EXPECT_EQ (get ("model"), 4.0f);
    }
}

TEST_F (PresetFixture, EveryPresetStartsFromTheDefaultsButTheKeepList)
{
    // The first four are on the keep list and must survive both presets; iron and unit are not and
    // must return to 1.
    set ("cal", 2.0f);
    set ("chassis", 3.0f);
    set ("power", 0.0f);
    set ("autogain", 0.0f);
    set ("iron", 1.7f);
    set ("unit", 5.0f);

    apply (2);   // "Pushed 73"
    // These two values differ from the defaults, which gives the next preset something to reset.
    EXPECT_EQ (get ("source"), 0.0f);
    EXPECT_EQ (get ("z"), 1.0f);
    EXPECT_NEAR (get ("gain"), 70.0f, 1e-4);

    apply (5);   // "Basement Demo" names neither source nor z: both go back to their defaults
    const std::vector<std::pair<const char*, float>> expected {
        { "model", 4.0f }, { "gain", 8.0f }, { "source", 1.0f }, { "z", 0.0f }, { "iron", 1.0f }, { "unit", 1.0f },
        { "cal", 2.0f }, { "chassis", 3.0f }, { "power", 0.0f }, { "autogain", 0.0f },   // kept
    };

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (get (id), value, 1e-4) << id;
}

TEST_F (PresetFixture, EachChangedParameterReachesTheHostAsOneWholeGesture)
{
    apply (0);
    HostRecord host (processor);
    apply (2);   // from "Console Channel": source, gain and z change; model stays

    // Three parameters with three events each: begin, value, end. Parameters whose value stays the
    // same must send nothing. Asserting the count first also keeps the i + 1 and i + 2 reads below
    // in bounds.
    ASSERT_EQ (host.events.size(), 9u);
    std::set<int> changed;

    for (size_t i = 0; i < host.events.size(); i += 3)
    {
        const int index = host.events[i].second;
        EXPECT_EQ (host.events[i], std::make_pair ('b', index));
        EXPECT_EQ (host.events[i + 1], std::make_pair ('v', index));
        EXPECT_EQ (host.events[i + 2], std::make_pair ('e', index));
        changed.insert (index);
    }

    const auto indexOf = [this] (const char* id) { return tree.getParameter (id)->getParameterIndex(); };
    // Three triples and three distinct indices together mean that no parameter was sent twice.
    EXPECT_EQ (changed, (std::set<int> { indexOf ("source"), indexOf ("gain"), indexOf ("z") }));
}

TEST (PreampEditorBridge, MetersCarryTheSevenValuesInOrder)
{
    juce::ScopedJuceInitialiser_GUI gui;
    PreampProcessor processor;
    // The stored values are exact in both float and double, so the frame can be compared without a
    // tolerance.
    processor.meterStress.store (0.25f);
    processor.meterFlux.store (0.5f);
    processor.meterEff.store (15.0f);

    const auto frame = PreampEditor::makeMeterFrame (processor);
    const auto& properties = frame.getDynamicObject()->getProperties();
    ASSERT_EQ (properties.size(), 7);

    const char* order[] = { "in", "out", "ag", "stress", "flux", "eff", "rail" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (properties.getName (i).toString(), order[i]);

    EXPECT_EQ ((double) frame["stress"], 0.25);
    EXPECT_EQ ((double) frame["flux"], 0.5);
    EXPECT_EQ ((double) frame["eff"], 15.0);
    // Nothing is stored for rail and no audio has run, so this is its resting value.
    EXPECT_EQ ((double) frame["rail"], 1.0);
}

TEST (PreampEditorBridge, ServesThePageItsScriptAndTheFrameworkLibraryOnly)
{
    for (const auto* path : { "/", "/index.html", "/jx-pre.js", "/juce/index.js", "/juce/check_native_interop.js" })
        EXPECT_TRUE (PreampEditor::getResource (path).has_value()) << path;

    // Near misses must fail too: a cut-off extension, different letter case, a parent-directory
    // path and the empty path. The lookup has to match whole paths exactly.
    for (const auto* path : { "/jx-fet.js", "/index.htm", "/pre-module.js", "/../index.html", "/JX-PRE.JS", "" })
        EXPECT_FALSE (PreampEditor::getResource (path).has_value()) << path;
}
