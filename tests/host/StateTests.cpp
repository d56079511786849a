/*
 * Tests that a saved state brings back the values it was taken from, and that a block the plug-in
 * should refuse leaves the current values alone. Most tests follow one path: load an instance,
 * read its values into a map keyed by ID, save, alter or replace the block, restore it and compare
 * maps. The first test goes through saveState and restoreState; the others work on the plug-in's
 * own block, which parses as XML and can therefore be edited. The cases run once for each
 * deliverable, described by row().
 */
#include "ClapPluginLoader.h"
#include "HostTestSupport.h"
#include "tests/support/HostileStateBlocks.h"

#include <algorithm>
#include <cmath>

namespace jx::host::test
{
namespace
{
/** A normalised value away from the default, on the parameter's grid when it has steps. */
float valueAwayFromDefault (const juce::AudioProcessorParameter& parameter)
{
    // Crossing to the other half keeps the target at least 0.3 from the default before any
    // rounding: 0.5 goes to 0.2, and 0.49 goes to 0.8.
    const auto target = parameter.getDefaultValue() < 0.5f ? 0.8f : 0.2f;
    const auto steps = parameter.getNumSteps();

    if (parameter.isBoolean())
        return target > 0.5f ? 1.0f : 0.0f;

    // Rounds to the nearest step. With 8 steps a target of 0.8 gives round (5.6) = 6, and 6 / 7 =
    // 0.857. Asking for more than one step also keeps the divisor from being zero.
    if (parameter.isDiscrete() && steps > 1)
        return (float) juce::roundToInt (target * (float) (steps - 1)) / (float) (steps - 1);

    return target;
}

/** Plain values or choice indices, as the plug-in itself reads them (a host's normalised copy
    may not be rounded to the plug-in's steps). */
std::map<juce::String, double> currentValues (juce::AudioPluginInstance& instance)
{
    // Bypass is left out, as it is when the parameters are changed. A parameter that gives no
    // value is stored as NaN, which fails the later comparison.
    std::map<juce::String, double> values;

    for (const auto& entry : listParameters (instance))
        if (entry.parameter != instance.getBypassParameter())
            values[entry.id] = valueAt (*entry.parameter, entry.parameter->getValue()).value_or (NAN);

    return values;
}

// Checks only the IDs in the expected map and ignores further parameters of the instance, so
// callers must make sure that map is complete. A failed ASSERT leaves this function, not the
// calling test.
void expectValues (juce::AudioPluginInstance& instance, const std::map<juce::String, double>& expected)
{
    const auto actual = currentValues (instance);

    for (const auto& [id, value] : expected)
    {
        ASSERT_TRUE (actual.count (id)) << id;
        EXPECT_NEAR (actual.at (id), value, 1.0e-3) << id;
    }
}

// Uses JUCE's binary wrapping and not bare text, because getXmlFromBinary looks for its header.
juce::MemoryBlock xmlBlock (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

// Gives null when the block is not wrapped XML, so callers assert on the result before using it.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Shows that an instance can still process after its values changed, with no NaN or infinity in
// the output.
void renderSomething (juce::AudioPluginInstance& instance)
{
    auto audio = makeSine (2, 4096, 48000.0, 0.1f);
    renderInBlocks (instance, audio, 512);
    EXPECT_TRUE (allFinite (audio));
}
} // namespace

// Adds to the deliverable fixture a source instance whose state cannot be mistaken for one at its
// defaults.
class StateTest : public DeliverableTest
{
protected:
    /** A prepared instance with every parameter moved away from its default. */
    std::unique_ptr<juce::AudioPluginInstance> loadWithChangedParameters()
    {
        auto instance = loadPrepared();

        // Returns null instead of asserting, because the ASSERT macros need a function that
        // returns void. The tests assert on the pointer.
        if (instance == nullptr)
            return nullptr;

        for (const auto& entry : listParameters (*instance))
        {
            if (entry.parameter == instance->getBypassParameter())
                continue;

            entry.parameter->beginChangeGesture();
            entry.parameter->setValueNotifyingHost (valueAwayFromDefault (*entry.parameter));
            entry.parameter->endChangeGesture();
        }

        // Some formats hand a parameter change to the plug-in with the next audio block, so this
        // render must come before a caller reads or saves values.
        renderSomething (*instance);
        return instance;
    }
};

TEST_P (StateTest, RoundTripRestoresEveryParameter)
{
    auto source = loadWithChangedParameters();
    ASSERT_NE (source, nullptr);
    const auto values = currentValues (*source);

    // expectValues skips an ID that its map lacks, so the map must hold every listed parameter
    // before it serves as the reference.
    for (const auto& spec : row().parameters)
        ASSERT_TRUE (values.count (spec.id)) << spec.id;

    const auto state = saveState (*source);
    ASSERT_GT (state.getSize(), 0u);

    // A second instance has not seen the changes, so matching values have to come from the state.
    auto restored = loadPrepared();
    ASSERT_NE (restored, nullptr);
    restoreState (*restored, state);
    expectValues (*restored, values);

    // If a change had never taken effect, both instances would agree at the default. This loop
    // catches that case, which comparing the two maps cannot.
    for (const auto& [id, value] : currentValues (*restored))
    {
        const auto& parameter = *parameterWithId (*restored, id);
        EXPECT_NE (value, valueAt (parameter, parameter.getDefaultValue())) << id << " came back at its default";
    }

    renderSomething (*restored);
}

TEST_P (StateTest, PluginBlockIsParamsXmlAndKeepsTreeProperties)
{
    auto source = loadWithChangedParameters();
    ASSERT_NE (source, nullptr);
    const auto values = currentValues (*source);

    auto xml = xmlOf (savePluginState (*source));
    ASSERT_NE (xml, nullptr) << "the plug-in's state block is not an XML block";
    EXPECT_EQ (xml->getTagName(), "PARAMS");

    // No parameter has this name, so it must survive as a plain attribute of the root. Its many
    // quotes also exercise XML escaping on the way in and out.
    const juce::String slots = R"({"a":{"output":"3"},"b":null,"c":null,"active":"a"})";
    xml->setAttribute ("abSlots", slots);

    auto restored = loadPrepared();
    ASSERT_NE (restored, nullptr);
    restorePluginState (*restored, xmlBlock (*xml));
    expectValues (*restored, values);

    const auto again = xmlOf (savePluginState (*restored));
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getStringAttribute ("abSlots"), slots);
}

// The block an earlier build saved, when that build listed the parameters in another order,
// with the values it was saved with. States are keyed by ID, so every value must come back.
TEST_P (StateTest, StateOfAnEarlierBuildLoadsWithEveryValue)
{
    const auto blockFile = row().dataFolder.getChildFile ("earlier-state.bin");
    const auto valuesFile = row().dataFolder.getChildFile ("earlier-state.json");

    // Only a missing block skips the test. If the block is there but its values file is missing or
    // unreadable, the check on savedValues fails.
    if (! blockFile.existsAsFile())
        GTEST_SKIP() << "no state of an earlier build in " << row().dataFolder.getFullPathName();

    juce::MemoryBlock block;
    ASSERT_TRUE (blockFile.loadFileAsData (block));

    const auto saved = juce::JSON::parse (valuesFile);
    auto* savedValues = saved["values"].getDynamicObject();
    ASSERT_NE (savedValues, nullptr) << valuesFile.getFullPathName() << " has no \"values\"";

    std::map<juce::String, double> expected;
    for (const auto& [id, value] : savedValues->getProperties())
        expected[id.toString()] = (double) value;

    // A parameter absent from the saved values would go unchecked below. In the other direction, a
    // saved ID that the plug-in no longer has fails inside expectValues.
    for (const auto& spec : row().parameters)
        ASSERT_TRUE (expected.count (spec.id)) << "the earlier state does not set " << spec.id;

    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);
    restorePluginState (*instance, block);
    expectValues (*instance, expected);
    renderSomething (*instance);
}

TEST_P (StateTest, DamagedOrForeignBlocksChangeNothing)
{
    // Starting away from the defaults makes a fall back to defaults show up as a change, just as a
    // partly applied block would.
    auto instance = loadWithChangedParameters();
    ASSERT_NE (instance, nullptr);
    const auto values = currentValues (*instance);
    const auto valid = savePluginState (*instance);

    // Well-formed XML with a real parameter ID, so the root tag is what marks it as foreign.
    juce::XmlElement foreign ("OTHERPLUGIN");
    foreign.createNewChildElement ("PARAM")->setAttribute ("id", row().parameters.front().id);

    juce::MemoryBlock randomBytes (512);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    juce::Random random (1234);
    random.fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } damaged[] = {
        { "empty block", {} },
        { "random bytes", randomBytes },
        { "valid block cut in half", juce::MemoryBlock (valid.getData(), valid.getSize() / 2) },
        { "another plug-in's tag", xmlBlock (foreign) },
        { "plain text", juce::MemoryBlock ("not a state", 11) },
    };

    for (const auto& variant : damaged)
    {
        SCOPED_TRACE (variant.name);
        restorePluginState (*instance, variant.block);
        expectValues (*instance, values);
        renderSomething (*instance);
    }
}

// Every plug-in of the family keeps its state under the same root tag. A block that names another
// plug-in is refused, and so is one from before blocks carried a name when it holds a parameter
// this plug-in does not have. A CLAP host hears that the block did not load.
TEST_P (StateTest, AnotherPluginsStateChangesNothing)
{
    auto instance = loadWithChangedParameters();
    ASSERT_NE (instance, nullptr);
    const auto values = currentValues (*instance);
    const auto isClap = row().format == "CLAP";

    // Does nothing for formats other than CLAP, where comparing the values has to carry the test.
    const auto expectLoaded = [&] (bool accepted)
    {
        if (isClap)
            EXPECT_EQ (host::clapHostActivity (*instance).lastStateLoadAccepted, accepted);
    };

    for (const auto& other : deliverables())
    {
        if (other.format != row().format || other.name == row().name)
            continue;

        SCOPED_TRACE (other.label);
        juce::String error;
        auto source = loadPlugin (juce::File (other.path), 48000.0, 512, error);
        ASSERT_NE (source, nullptr) << error;

        const auto marked = savePluginState (*source);
        auto unmarked = xmlOf (marked);
        ASSERT_NE (unmarked, nullptr);
        // Confirms that the name was there to begin with; otherwise removing it would leave the
        // marked and unmarked blocks the same.
        EXPECT_EQ (unmarked->getStringAttribute ("pluginName"), other.name);
        unmarked->removeAttribute ("pluginName");

        restorePluginState (*instance, marked);
        expectValues (*instance, values);
        expectLoaded (false);

        // Without the name, only a parameter this plug-in lacks gives the block away.
        const auto holdsForeignParameter = std::any_of (unmarked->getChildIterator().begin(), unmarked->getChildIterator().end(),
                                                        [this] (const juce::XmlElement* element)
                                                        {
                                                            const auto id = element->getStringAttribute ("id");
                                                            return std::none_of (row().parameters.begin(), row().parameters.end(),
                                                                                 [&id] (const auto& spec) { return spec.id == id; });
                                                        });

        // If this plug-in has every ID in the block, nothing in an unnamed block's IDs sets it
        // apart from one of its own, so that case is not checked.
        if (holdsForeignParameter)
        {
            restorePluginState (*instance, xmlBlock (*unmarked));
            expectValues (*instance, values);
            expectLoaded (false);
        }
    }

    // A block of its own kind under the tag in another case is not one this family writes.
    auto fresh = load();
    // This instance has not had its parameters moved, so if its block were applied, the values in
    // the other instance would change.
    ASSERT_NE (fresh, nullptr);
    auto lowerCase = xmlOf (savePluginState (*fresh));
    ASSERT_NE (lowerCase, nullptr);
    lowerCase->setTagName ("params");
    restorePluginState (*instance, xmlBlock (*lowerCase));
    expectValues (*instance, values);
    expectLoaded (false);

    // The plug-in's own block, with or without its name, still loads.
    const auto own = savePluginState (*instance);
    auto ownUnmarked = xmlOf (own);
    ASSERT_NE (ownUnmarked, nullptr);
    ownUnmarked->removeAttribute ("pluginName");

    // The block holds the values the instance already has, so acceptance shows through
    // expectLoaded.
    for (const auto& block : { own, xmlBlock (*ownUnmarked) })
    {
        restorePluginState (*instance, block);
        expectValues (*instance, values);
        expectLoaded (true);
    }
}

TEST_P (StateTest, HostileBlocksChangeNothingAndAValidOneStillLoads)
{
    auto source = loadWithChangedParameters();
    ASSERT_NE (source, nullptr);
    const auto changed = currentValues (*source);
    const auto valid = savePluginState (*source);

    // The target stays at its defaults while the valid block carries changed values. A hostile
    // block that gets through is visible, and the final restore has real work to do.
    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);
    const auto defaults = currentValues (*instance);

    for (const auto& hostile : jx::test::hostileStateBlocks())
    {
        SCOPED_TRACE (hostile.name);
        restorePluginState (*instance, juce::MemoryBlock (hostile.bytes.data(), hostile.bytes.size()));
        expectValues (*instance, defaults);
    }

    restorePluginState (*instance, valid);
    expectValues (*instance, changed);
    renderSomething (*instance);
}

TEST_P (StateTest, PrivateDataTrailersNeverReachOutsideTheBlock)
{
    auto source = loadWithChangedParameters();
    ASSERT_NE (source, nullptr);
    const auto changed = currentValues (*source);
    const auto xml = xmlOf (savePluginState (*source));
    ASSERT_NE (xml, nullptr);
    // Parsing and wrapping again keeps just the XML, so any trailer already on the saved block is
    // not carried into the variants.
    const auto state = xmlBlock (*xml);

    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);
    const auto defaults = currentValues (*instance);
    const auto defaultBlock = savePluginState (*instance);

    // Answers yes or no where expectValues would record a failure, so that two acceptable outcomes
    // can be tried. A missing ID or a NaN counts as no match.
    const auto matches = [] (const std::map<juce::String, double>& actual, const std::map<juce::String, double>& expected)
    {
        return std::all_of (expected.begin(), expected.end(), [&actual] (const auto& entry)
        {
            const auto found = actual.find (entry.first);
            return found != actual.end() && std::abs (found->second - entry.second) <= 1.0e-3;
        });
    };

    // The string is built with an explicit size because a binary block may contain zero bytes.
    for (const auto& trailer : jx::test::privateDataTrailerBlocks (std::string ((const char*) state.getData(), state.getSize())))
    {
        SCOPED_TRACE (trailer.name);
        // Back to the defaults before each variant; otherwise values applied by the one before
        // could pass for the result of this one.
        restorePluginState (*instance, defaultBlock);
        restorePluginState (*instance, juce::MemoryBlock (trailer.bytes.data(), trailer.bytes.size()));

        const auto actual = currentValues (*instance);

        // A trailer not marked as applying may be refused or loaded whole. A mixture of default
        // and changed values matches neither map and fails.
        if (trailer.applies)
            expectValues (*instance, changed);
        else
            EXPECT_TRUE (matches (actual, defaults) || matches (actual, changed)) << "applied in part";

        renderSomething (*instance);
    }
}

TEST_P (StateTest, BypassComesBackWithTheState)
{
    auto source = loadPrepared();
    ASSERT_NE (source, nullptr);
    auto* bypass = source->getBypassParameter();

    if (bypass == nullptr)
        GTEST_SKIP() << "this format has no host bypass switch";

    bypass->setValueNotifyingHost (1.0f);
    renderSomething (*source);
    const auto saved = savePluginState (*source);

    auto restored = loadPrepared();
    ASSERT_NE (restored, nullptr);
    ASSERT_NE (restored->getBypassParameter(), nullptr);
    // The new instance must start with bypass off, or the last check would pass without the state
    // doing anything.
    ASSERT_LT (restored->getBypassParameter()->getValue(), 0.5f);
    restorePluginState (*restored, saved);
    EXPECT_GT (restored->getBypassParameter()->getValue(), 0.5f);
}

TEST_P (StateTest, NonFiniteValuesInABlockLeaveParametersFinite)
{
    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);

    auto xml = xmlOf (savePluginState (*instance));
    ASSERT_NE (xml, nullptr);

    // Picks by the integer part of each value, so 0 or 2.5 becomes "nan" and 1 or 3.7 becomes
    // "inf".
    for (auto* element : xml->getChildIterator())
        element->setAttribute ("value", element->getIntAttribute ("value") % 2 == 0 ? "nan" : "inf");

    restorePluginState (*instance, xmlBlock (*xml));

    for (const auto& spec : row().parameters)
    {
        auto* parameter = parameterWithId (*instance, spec.id);
        ASSERT_NE (parameter, nullptr);
        const auto value = valueAt (*parameter, parameter->getValue());
        ASSERT_TRUE (value.has_value()) << spec.id;
        EXPECT_TRUE (std::isfinite (*value)) << spec.id;
        // Any finite value within the range passes, whether the plug-in kept, replaced or clamped
        // it.
        EXPECT_GE (*value, spec.minimum) << spec.id;
        EXPECT_LE (*value, spec.maximum) << spec.id;
    }

    renderSomething (*instance);
}

JX_INSTANTIATE_FOR_DELIVERABLES (StateTest);
} // namespace jx::host::test
