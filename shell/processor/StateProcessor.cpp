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
    parameters.state.setProperty (pluginNameProperty, name, nullptr);
}

void StateProcessor::setSchemaVersion (int version, bool restampOnRestore)
{
    parameters.state.setProperty (schemaVersionProperty, version, nullptr);
    restampedSchemaVersion = restampOnRestore ? std::optional<int> (version) : std::nullopt;
}

bool StateProcessor::belongsHere (const juce::ValueTree& tree) const
{
    // Every plug-in of the family keeps its parameters under "PARAMS": the name tells them apart.
    if (tree.hasProperty (pluginNameProperty))
        return tree[pluginNameProperty].toString() == name;

    // Blocks saved before they carried the name: one holding a parameter this plug-in does not
    // have came from another plug-in, whose values would mean other things here.
    for (const auto& child : tree)
        if (child.hasProperty ("id") && parameters.getParameter (child["id"].toString()) == nullptr)
            return false;

    return true;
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

    // The tag exactly as this family writes it (the framework's own check ignores case).
    if (xml == nullptr || xml->getTagName() != parameters.state.getType().toString())
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid() || ! belongsHere (tree))
        return false;

    dropNonFiniteValues (tree);
    completeRestoredState (tree);
    tree.setProperty (pluginNameProperty, name, nullptr);
    if (restampedSchemaVersion.has_value())
        tree.setProperty (schemaVersionProperty, *restampedSchemaVersion, nullptr);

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
