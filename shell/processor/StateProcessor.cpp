#include "StateProcessor.h"

#include "StateBlockGuard.h"

namespace jx
{
// A damaged block may carry "nan" or "inf" values; those parameters keep their defaults instead.
static void dropNonFiniteValues (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);

        if (child.hasProperty ("value") && ! std::isfinite ((double) child["value"]))
            tree.removeChild (i, nullptr);
    }
}

StateProcessor::StateProcessor (const juce::String& pluginName, ParameterLayout layout)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMS", std::move (layout)),
      name (pluginName)
{
}

void StateProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void StateProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    loadStateBlock (data, sizeInBytes);
}

bool StateProcessor::loadStateBlock (const void* data, int sizeInBytes)
{
    // The framework's parser must never see a hostile block: it recurses and expands entities.
    if (data == nullptr || sizeInBytes <= 0 || ! isPlainStateBlock (data, (size_t) sizeInBytes))
        return false;

    auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return false;

    dropNonFiniteValues (tree);
    completeRestoredState (tree);

    {
        const juce::ScopedLock lock (getCallbackLock());
        parameters.replaceState (tree);
    }

    stateRestored();
    return true;
}

bool StateProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();

    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

BlockTiming StateProcessor::readPlayHead() const
{
    BlockTiming timing;

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            if (const auto samples = position->getTimeInSamples())
            {
                timing.position = *samples;
                timing.playing = position->getIsPlaying();
            }
        }
    }

    return timing;
}
} // namespace jx
