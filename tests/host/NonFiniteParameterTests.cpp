#include "HostTestSupport.h"

#include <cmath>
#include <limits>

namespace jx::host::test
{
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr int kFiftyMs = 2400;

/** The value the plug-in itself holds for a parameter, read from its own state block. */
std::optional<double> storedValue (juce::AudioPluginInstance& instance, const juce::String& id)
{
    const auto block = savePluginState (instance);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml == nullptr)
        return std::nullopt;

    for (auto* element : xml->getChildIterator())
        if (element->getStringAttribute ("id") == id)
            return element->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());

    return std::nullopt;
}

void setFromHost (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}
} // namespace

using NonFiniteParameterTest = DeliverableTest;

// A host may send a NaN or an infinity as a normalised value (a broken automation lane, a bad
// script). The plug-in keeps the value it had, and its audio stays finite throughout.
TEST_P (NonFiniteParameterTest, ANonFiniteValueChangesNothingAndTheDefaultPlaysOn)
{
    const struct
    {
        const char* name;
        float value;
    } nonFinite[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN() },
        { "+infinity", std::numeric_limits<float>::infinity() },
        { "-infinity", -std::numeric_limits<float>::infinity() },
    };

    auto instance = loadPrepared (2, kRate, kBlock);
    ASSERT_NE (instance, nullptr);
    auto audio = makeSine (2, kFiftyMs, kRate, 0.1f, 997.0);
    renderInBlocks (*instance, audio, kBlock);

    for (const auto& spec : row().parameters)
    {
        auto* parameter = parameterWithId (*instance, spec.id);
        ASSERT_NE (parameter, nullptr) << spec.id;

        for (const auto& sent : nonFinite)
        {
            SCOPED_TRACE (spec.id + " set to " + sent.name);
            const auto before = storedValue (*instance, spec.id);
            ASSERT_TRUE (before.has_value());

            setFromHost (*parameter, sent.value);
            audio = makeSine (2, kFiftyMs, kRate, 0.1f, 997.0);
            renderInBlocks (*instance, audio, kBlock);

            const auto held = storedValue (*instance, spec.id);
            ASSERT_TRUE (held.has_value());
            EXPECT_TRUE (std::isfinite (*held) && std::abs (*held - *before) <= 1.0e-6 * (1.0 + std::abs (*before)))
                << "the plug-in took " << *held << " (was " << *before << ")";

            // The default again: after at most 50 ms the output must be finite.
            setFromHost (*parameter, parameter->getDefaultValue());
            audio = makeSine (2, kFiftyMs, kRate, 0.1f, 997.0);
            renderInBlocks (*instance, audio, kBlock);
            audio = makeSine (2, kFiftyMs, kRate, 0.1f, 997.0);
            renderInBlocks (*instance, audio, kBlock);
            EXPECT_TRUE (allFinite (audio));
        }
    }
}

JX_INSTANTIATE_FOR_DELIVERABLES (NonFiniteParameterTest);
} // namespace jx::host::test
