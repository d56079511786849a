/*
 * Checks what applying a factory preset by index does to a processor's parameters and what the
 * host is told about it. The tests follow one path: moveEverything pushes parameters off their
 * starting values, apply runs the preset from testPresets with the default keep list, and plain
 * reads the results back. The native test reaches the same table through "applyPreset" instead.
 * HostListener has to be attached after moveEverything, because it records every change it hears
 * and would otherwise count the setup as well.
 */
#include "EditorTestSupport.h"
#include "PresetTestProcessor.h"

using namespace jx;
using namespace jx::test;

namespace
{
// Records what the host would hear, and whether the callback lock was held while it heard it.
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    // The processor must outlive the listener. In the test it does, since the listener is a local
    // of the test body and the processor is a member of the fixture.
    ~HostListener() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        // The index is pushed only after this check, so the hook runs once, during the first
        // notification and before anything is recorded.
        if (changed.empty() && onFirstChange)
            onFirstChange();

        changed.push_back (index);
        // Once one notification has found the lock taken, the flag stays true whatever later ones
        // find.
        lockHeldDuringNotification |= ! lockIsFree();
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    // Another thread tries the lock, as the audio thread of a host would.
    bool lockIsFree()
    {
        bool free = false;
        // The callback lock is re-entrant, so trying it on the notifying thread would succeed even
        // while that thread holds it. Only a different thread can tell.
        juce::Thread::launch ([this, &free] {
            if (processor.getCallbackLock().tryEnter())
            {
                free = true;
                processor.getCallbackLock().exit();
            }
            // Signalled on both outcomes, so a taken lock is reported without sitting out the 2000
            // ms wait. The event resets itself when a wait ends, which lets the next notification
            // use it again.
            done.signal();
        });
        done.wait (2000);
        return free;
    }

    juce::AudioProcessor& processor;
    std::function<void()> onFirstChange;
    std::vector<int> changed;
    int gestures = 0;
    bool lockHeldDuringNotification = false;
    juce::WaitableEvent done;
};

struct PresetFixture : ::testing::Test
{
    // Declared before the processor so that JUCE is initialised before the processor is built and
    // shut down only after it is destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    PresetTestProcessor processor;

    void apply (int index) { applyFactoryPreset (processor, processor.getParameterTree(), testPresets(), index, defaultPresetKeepList()); }

    void moveEverything()
    {
        for (const auto& [id, value] : std::vector<std::pair<const char*, float>> {
                 { "input", -3.0f }, { "ratio", 7.0f }, { "model", 3.0f }, { "r4", 0.0f }, { "r8", 1.0f },
                 { "cal", 2.5f }, { "autogain", 2.0f }, { "power", 0.0f }, { "unit", 5.0f },
                 { "pair", 0.5f }, { "draw", 1.5f }, { "chassis", 3.0f } })
            processor.setPlain (id, value);
    }
};
} // namespace

TEST_F (PresetFixture, ResetsEverythingButTheKeepListThenAppliesThePairs)
{
    moveEverything();
    apply (1);

    // Preset 1 also names "nosuch", which is not a parameter. "input" comes after it in the
    // preset, so its 6.0 shows that an unknown ID does not stop the remaining pairs.
    const std::vector<std::pair<const char*, float>> expected {
        { "ratio", 10.0f }, { "model", 2.0f }, { "r4", 0.0f }, { "input", 6.0f },   // the preset's pairs
        { "r8", 0.0f }, { "unit", 1.0f }, { "pair", 0.0f }, { "draw", 1.0f },       // back to defaults
        { "cal", 2.5f }, { "autogain", 2.0f }, { "power", 0.0f }, { "chassis", 3.0f }, // kept
    };

    for (const auto& [id, value] : expected)
        EXPECT_NEAR (processor.plain (id), value, 1e-4) << id;
}

TEST_F (PresetFixture, PairsNamingKeptParametersAreApplied)
{
    moveEverything();
    // The keep list guards against the reset, not against the preset's own pairs: "cal" goes from
    // 2.5 to the 2.0 the preset names, while "chassis", which it doesn't name, stays at 3.0.
    // "ratio" is neither kept nor named, so it falls back to 4.0.
    apply (2);
    EXPECT_NEAR (processor.plain ("cal"), 2.0f, 1e-4);
    EXPECT_NEAR (processor.plain ("power"), 0.0f, 1e-4);
    EXPECT_NEAR (processor.plain ("chassis"), 3.0f, 1e-4);
    EXPECT_NEAR (processor.plain ("ratio"), 4.0f, 1e-4);
}

TEST_F (PresetFixture, IndicesOutsideTheTableChangeNothing)
{
    moveEverything();

    // The table has three presets, so 0 to 2 are valid and 3 is the first index past the end.
    for (int index : { -1, 3, 1000, std::numeric_limits<int>::min() })
    {
        apply (index);
        EXPECT_NEAR (processor.plain ("ratio"), 7.0f, 1e-4) << index;
        EXPECT_NEAR (processor.plain ("unit"), 5.0f, 1e-4) << index;
    }
}

TEST_F (PresetFixture, NativeTakesTheFirstArgumentAsAnInteger)
{
    juce::Component editor;
    EditorContext context { editor, processor, processor.getParameterTree(), "JXTest", testPresets };
    const auto natives = makeSharedNatives (context);

    const std::vector<std::pair<juce::var, float>> cases {
        { 1, 10.0f }, { 1.9, 10.0f }, { "1", 10.0f },                     // index 1
        { std::numeric_limits<double>::quiet_NaN(), 7.0f }, { 1e300, 7.0f }, // no preset
        { -0.5, 4.0f },                                                      // truncates to 0
    };

    for (const auto& [argument, ratio] : cases)
    {
        // Starting from 7 keeps the three outcomes apart: 10 means preset 1 ran, 4 means the empty
        // preset 0 reset the ratio to its default, and 7 means nothing was applied.
        processor.setPlain ("ratio", 7.0f);
        EXPECT_EQ (callNative (natives, "applyPreset", { argument }).completions, 1);
        EXPECT_NEAR (processor.plain ("ratio"), ratio, 1e-4) << argument.toString();
    }

    processor.setPlain ("ratio", 7.0f);
    callNative (natives, "applyPreset");
    EXPECT_NEAR (processor.plain ("ratio"), 7.0f, 1e-4);
}

TEST_F (PresetFixture, HostHearsEveryChangeInAGestureAfterTheLockIsReleased)
{
    moveEverything();
    HostListener host (processor);

    // By the time the host hears of the first change, the audio thread's values hold the whole preset.
    std::map<juce::String, float> seenAtFirstNotification;
    host.onFirstChange = [&] {
        for (const auto* id : { "ratio", "model", "input", "r8", "unit", "pair", "draw" })
            seenAtFirstNotification[id] = processor.plain (id);
    };

    apply (1);

    const std::map<juce::String, float> whole { { "ratio", 10.0f }, { "model", 2.0f }, { "input", 6.0f }, { "r8", 0.0f },
                                                { "unit", 1.0f }, { "pair", 0.0f }, { "draw", 1.0f } };
    // This compares the floats exactly, without the tolerance used elsewhere, so the stored values
    // must equal these literals.
    EXPECT_EQ (seenAtFirstNotification, whole);
    EXPECT_FALSE (host.lockHeldDuringNotification);
    // Of the twelve parameters moved, four are on the keep list and "r4" already had its target
    // value. Parameters that don't change must not be announced.
    EXPECT_EQ (host.changed.size(), 7u);   // ratio, model, input, r8, unit, pair, draw (r4 was already off)
    EXPECT_EQ (host.gestures, (int) host.changed.size());
}

TEST_F (PresetFixture, SavedStateCarriesThePreset)
{
    moveEverything();
    apply (1);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    // A new processor starts from the defaults, so "cal" at 2.5 and "chassis" at 3.0 can only have
    // come from the saved state.
    PresetTestProcessor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());

    for (const auto* id : { "ratio", "model", "r4", "input", "r8", "unit", "cal", "chassis" })
        EXPECT_NEAR (restored.plain (id), processor.plain (id), 1e-4) << id;
}
