/*
 * Checks what a host learns about each deliverable without listening to it closely: its
 * description, its parameters, its latency and its tail, all compared with the row of the table
 * the test runs for. Each test loads its own instance, so changes made in one cannot reach
 * another. Parameters are read through the host's interface, and for choices also from the
 * plug-in's saved state, which shows whether a change really arrived. Latency is checked twice, as
 * the reported number and as the measured position of an impulse.
 */
#include "HostTestSupport.h"

namespace jx::host::test
{
using IdentityTest = DeliverableTest;

TEST_P (IdentityTest, ReportsNameVendorVersionAndFormat)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const auto description = instance->getPluginDescription();
    EXPECT_EQ (instance->getName(), row().name);
    EXPECT_EQ (description.manufacturerName, expectedVendor);
    EXPECT_EQ (description.version, expectedVersion);
    EXPECT_EQ (formatName (*instance), row().format);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (IdentityTest, DeclaresParameterIdsRangesAndDefaults)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto entries = listParameters (*instance);

    for (const auto& spec : row().parameters)
    {
        SCOPED_TRACE (spec.id);
        // Counted before the lookup because parameterWithId returns the first match and would hide
        // a duplicate. The assertion also guarantees that the pointer dereferenced below is not
        // null.
        const auto matches = std::count_if (entries.begin(), entries.end(), [&] (const auto& e) { return e.id == spec.id; });
        ASSERT_EQ (matches, 1) << "parameter id must appear exactly once";

        const auto& parameter = *parameterWithId (*instance, spec.id);
        // Scales with the width of the range: -24 to 24 allows 0.0048, while a choice of four
        // labels, 0 to 3, allows 0.0003.
        const auto tolerance = 1.0e-4 * (spec.maximum - spec.minimum);
        EXPECT_EQ (parameter.getName (128), spec.name);
        // A position that cannot be read becomes NaN, which is near nothing, so it fails here
        // instead of passing as zero.
        EXPECT_NEAR (valueAt (parameter, 0.0f).value_or (NAN), spec.minimum, tolerance);
        EXPECT_NEAR (valueAt (parameter, 1.0f).value_or (NAN), spec.maximum, tolerance);
        EXPECT_NEAR (valueAt (parameter, parameter.getDefaultValue()).value_or (NAN), spec.defaultValue, tolerance);
        EXPECT_NEAR (valueAt (parameter, parameter.getValue()).value_or (NAN), spec.defaultValue, tolerance)
            << "a new instance starts at the default";

        // Hosts may see steps differently per format (VST3 shows integer parameters as
        // continuous and rounds in the plug-in), so the plug-in's own values are what count.
        switch (spec.kind)
        {
            case ParameterKind::boolean:
                EXPECT_TRUE (parameter.isBoolean() || parameter.getNumSteps() == 2);
                // The two positions lie on either side of the middle, so the switch must snap to 0
                // or 1 and not read as 0.4 or 0.6.
                EXPECT_EQ (plainValue (parameter, 0.4f), 0.0);
                EXPECT_EQ (plainValue (parameter, 0.6f), 1.0);
                break;
            case ParameterKind::integer:
                for (const auto position : { 0.13f, 0.37f, 0.5f, 0.71f, 0.96f })
                {
                    // Most of these positions fall between steps: on a range of 0 to 10, 0.37
                    // would read as 3.7 if the plug-in did not round. NaN differs from itself, so
                    // an unreadable value fails too.
                    const auto value = plainValue (parameter, position).value_or (NAN);
                    EXPECT_EQ (value, std::round (value)) << "not a whole number at " << position;
                }
                break;
            case ParameterKind::continuous:
                EXPECT_FALSE (parameter.isDiscrete());
                EXPECT_FALSE (parameter.isBoolean());
                break;
            case ParameterKind::choice:
                EXPECT_TRUE (parameter.isDiscrete());
                EXPECT_EQ (parameter.getNumSteps(), spec.choices.size());
                EXPECT_EQ (choiceNames (parameter), spec.choices) << "labels as the host shows them";
                break;
        }
    }

    // Nothing beyond the table, apart from a bypass switch that a format adds on its own.
    for (const auto& entry : entries)
    {
        if (entry.parameter == instance->getBypassParameter())
            continue;

        const auto known = std::any_of (row().parameters.begin(), row().parameters.end(),
                                        [&] (const auto& spec) { return entry.id == spec.id; });
        EXPECT_TRUE (known) << "unexpected parameter " << entry.id << " (" << entry.parameter->getName (64) << ")";
    }
}

// Hosts list, automate and sometimes address parameters by their place in the list.
TEST_P (IdentityTest, ListsParametersInTheTablesOrder)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    juce::StringArray listed, expected;

    for (const auto& entry : listParameters (*instance))
        if (entry.parameter != instance->getBypassParameter())
            listed.add (entry.id);

    for (const auto& spec : row().parameters)
        expected.add (spec.id);

    // Joining the ids turns the whole order into one comparison, and a failure then prints both
    // lists in full.
    EXPECT_EQ (listed.joinIntoString (" "), expected.joinIntoString (" "));
}

TEST_P (IdentityTest, ChoicesAreSetByLabelOrByIndex)
{
    auto instance = loadPrepared();
    ASSERT_NE (instance, nullptr);

    // The plug-in's own state tells whether the choice reached it, not just the host's copy;
    // some formats hand changes over with the next block.
    const auto storedIndex = [&] (const juce::String& id)
    {
        juce::AudioBuffer<float> silence (2, 64);
        silence.clear();
        renderInBlocks (*instance, silence, 64);

        const auto block = savePluginState (*instance);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

        if (xml != nullptr)
            for (auto* element : xml->getChildIterator())
                if (element->getStringAttribute ("id") == id)
                    return element->getDoubleAttribute ("value", NAN);

        // NAN is a float constant, and the cast gives both return statements the same type, which
        // the lambda's deduced result needs. NaN equals no index, so unreadable state or a missing
        // id fails the comparison.
        return (double) NAN;
    };

    for (const auto& spec : row().parameters)
    {
        if (spec.kind != ParameterKind::choice)
            continue;

        auto* parameter = parameterWithId (*instance, spec.id);
        ASSERT_NE (parameter, nullptr) << spec.id;

        for (int index = 0; index < spec.choices.size(); ++index)
        {
            // Each choice is set twice, once by its label and once by its index written as text,
            // and both must end at the same index.
            for (const auto& text : { spec.choices[index], juce::String (index) })
            {
                SCOPED_TRACE (spec.id + " = '" + text + "'");
                // From a neighbour, so that every setting moves the parameter.
                setParameter (*instance, spec.id, spec.choices[(index + 1) % spec.choices.size()]);
                // The neighbour wraps round: with three choices, index 2 is approached from (2 +
                // 1) % 3 = 0. No block is rendered between the two changes, so the stored state
                // must show the later one.
                setParameter (*instance, spec.id, text);
                EXPECT_EQ (valueAt (*parameter, parameter->getValue()), index);
                EXPECT_EQ (storedIndex (spec.id), index);
            }
        }
    }
}

TEST_P (IdentityTest, NormalisedPositionsReadAsTheirPlainValues)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // The ends and the default say little about the curve between them; these points pin it down.
    // A row without probes only has to load.
    for (const auto& probe : row().probes)
    {
        SCOPED_TRACE (probe.id);
        auto* parameter = parameterWithId (*instance, probe.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_NEAR (plainValue (*parameter, probe.normalised).value_or (NAN), probe.plain, 1.0e-4);
    }
}

TEST_P (IdentityTest, ReportsTheLatencyItHas)
{
    for (const auto channels : { 1, 2 })
    {
        SCOPED_TRACE (channels == 1 ? "mono" : "stereo");
        auto instance = loadPrepared (channels);
        ASSERT_NE (instance, nullptr);
        EXPECT_EQ (instance->getLatencySamples(), row().latencySamples);

        // A unit that fades in when it is new would hide the impulse under its fade.
        if (row().fadeInSeconds > 0.0)
        {
            // One block more than the fade itself: a fade of 0.5 s gives 24000 + 512 = 24512
            // samples. The rate of 48000 is the default that loadPrepared used above.
            juce::AudioBuffer<float> silence (channels, (int) std::ceil (row().fadeInSeconds * 48000.0) + 512);
            silence.clear();
            renderInBlocks (*instance, silence, 512);
        }

        juce::AudioBuffer<float> impulse (channels, 4096);
        impulse.clear();

        for (int ch = 0; ch < channels; ++ch)
            impulse.setSample (ch, 0, 0.1f);

        // The impulse sits at sample 0, so the index of the output's peak is the delay itself. The
        // latency has to be below the buffer's 4096 samples for the peak to fall inside it.
        renderInBlocks (*instance, impulse, 512);
        EXPECT_NEAR (peakIndex (impulse), row().latencySamples, row().impulsePeakTolerance);
    }
}

TEST_P (IdentityTest, ReportsItsTail)
{
    // The tail is given in seconds and must therefore not change with the sample rate; the
    // allowance is one sample, about 0.000023 s at 44100 Hz.
    for (const auto rate : { 44100.0, 96000.0 })
    {
        auto instance = loadPrepared (2, rate);
        ASSERT_NE (instance, nullptr);
        EXPECT_NEAR (instance->getTailLengthSeconds(), row().tailSeconds, 1.0 / rate) << rate << " Hz";
    }
}

JX_INSTANTIATE_FOR_DELIVERABLES (IdentityTest);
} // namespace jx::host::test
