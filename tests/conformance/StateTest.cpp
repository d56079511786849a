/*
 * Checks that a saved state brings back a processor's values, and that a block it cannot accept
 * leaves it as it was. The tests start from changedInstance, whose parameters are set away from
 * their defaults, so a load that did nothing would show. Its state is taken as a memory block,
 * then loaded whole, renamed or cut in half into a second, fresh instance. The A/B slots, a plain
 * property on the state tree, are checked beside the parameters.
 */
#include "ConformanceTest.h"

#include "tests/support/HostileStateBlocks.h"

namespace jx::test
{
namespace
{
using Kind = GoldenParameter::Kind;

/** A plain value other than the default, on the parameter's grid. */
float nonDefaultValue (const GoldenParameter& p)
{
    // One whole step up, or down when the default already sits at the end: a boolean that defaults
    // to 1 becomes 0.
    if (p.kind != Kind::floating)
        return (float) (p.defaultValue < p.end ? p.defaultValue + 1.0 : p.defaultValue - 1.0);

    const auto onGrid = [&p] (double travel)
    {
        const auto value = p.start + travel * (p.end - p.start);
        return p.interval > 0.0 ? p.start + std::round ((value - p.start) / p.interval) * p.interval : value;
    };

    // Takes 0.3 of the travel unless that lies within 5 % of the default, then 0.7. From 0 to 10
    // in steps of 0.5 with default 3, the first try gives 3 itself, so the result is 7.
    const auto value = onGrid (0.3);
    return (float) (std::abs (value - p.defaultValue) > 0.05 * (p.end - p.start) ? value : onGrid (0.7));
}

juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

// Returns the live tree, not a copy: writes go into the instance, and the reference must not
// outlive it.
juce::ValueTree& treeState (const PluginInstance& instance)
{
    return dynamic_cast<StateProcessor&> (*instance.processor).getParameterTree().state;
}

const juce::Identifier abSlots { "abSlots" };
const juce::String abSlotsText { "{\"a\":{\"input\":1.5},\"b\":null}" };
} // namespace

class StateTest : public PluginTest
{
protected:
    /** An instance with every parameter away from its default and the A/B slots set. */
    std::unique_ptr<PluginInstance> changedInstance()
    {
        auto instance = std::make_unique<PluginInstance> (plugin());

        for (const auto& p : spec().parameters)
        {
            const auto value = nonDefaultValue (p);
            instance->host.set (p.id, value);
            // Confirms the value took hold, allowing half a step of snapping. It is an EXPECT
            // because a function that returns a value cannot use ASSERT.
            EXPECT_NEAR (instance->host.get (p.id), value, 0.5 * p.interval + 1.0e-4 * (p.end - p.start)) << p.id;
        }

        treeState (*instance).setProperty (abSlots, abSlotsText, nullptr);
        return instance;
    }
};

TEST_P (StateTest, RoundTripRestoresEveryValueAndTheSlots)
{
    const auto source = changedInstance();
    const auto block = stateOf (*source->processor);

    const PluginInstance restored { plugin() };
    restored.processor->setStateInformation (block.getData(), (int) block.getSize());

    for (const auto& p : spec().parameters)
    {
        auto* parameter = restored.host.parameter (p.id);
        ASSERT_NE (parameter, nullptr) << p.id;
        // Compares the normalised values with no tolerance: saving and loading may not cost even
        // the last bit.
        EXPECT_EQ (parameter->getValue(), source->host.parameter (p.id)->getValue()) << p.id;
    }

    EXPECT_EQ (treeState (restored)[abSlots].toString(), abSlotsText);
}

TEST_P (StateTest, AStateOfAnotherKindChangesNothing)
{
    const auto source = changedInstance();
    const auto block = stateOf (*source->processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    // Only the root tag changes; the content stays valid, so a refusal can come from nothing but
    // the tag.
    xml->setTagName ("SOMETHING_ELSE");

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*xml, foreign);

    const PluginInstance target { plugin() };
    target.processor->setStateInformation (foreign.getData(), (int) foreign.getSize());

    for (auto* parameter : target.processor->getParameters())
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue())
            << dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();

    EXPECT_FALSE (treeState (target).hasProperty (abSlots));
}

TEST_P (StateTest, HostileBlocksAreRefusedAndAValidOneStillLoads)
{
    const auto source = changedInstance();
    const auto valid = stateOf (*source->processor);

    auto cases = hostileStateBlocks();
    // The length is passed explicitly because the block is binary, and a zero byte would otherwise
    // end the string early.
    cases.push_back ({ "truncated own state", std::string (static_cast<const char*> (valid.getData()), valid.getSize() / 2) });
    cases.push_back ({ "random bytes", std::string (3000, '\x9c') });

    const PluginInstance target { plugin() };
    auto& loading = dynamic_cast<StateLoading&> (*target.processor);
    // One snapshot serves all cases, as they run on the same target: a block that left a trace
    // would also fail those after it. The valid load at the end shows that the refusals did not
    // leave the target stuck.
    const auto before = treeState (target).toXmlString();

    for (const auto& block : cases)
    {
        SCOPED_TRACE (block.name);
        EXPECT_FALSE (loading.loadStateBlock (block.bytes.data(), (int) block.bytes.size()));
        EXPECT_EQ (treeState (target).toXmlString(), before);
    }

    EXPECT_TRUE (loading.loadStateBlock (valid.getData(), (int) valid.getSize()));
    EXPECT_EQ (treeState (target)[abSlots].toString(), abSlotsText);
}

JX_INSTANTIATE_FOR_EVERY_PLUGIN (StateTest);
} // namespace jx::test
