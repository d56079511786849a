/*
 * Creates a processor for one registered plug-in just long enough to describe its parameter tree
 * and presets as its page gets them, then adds the registry's own fields to that description.
 */
#include "PluginDescription.h"

#include "shell/editor/PageDescription.h"
#include "shell/processor/StateProcessor.h"

namespace jx::test
{
juce::var describePlugin (const RegisteredPlugin& plugin)
{
    std::unique_ptr<juce::AudioProcessor> processor (plugin.create());
    auto* stateProcessor = dynamic_cast<StateProcessor*> (processor.get());

    // Also covers a null processor. The empty var is not an object, which is how a caller can tell
    // that there was nothing to describe.
    if (stateProcessor == nullptr)
        return {};

    static const PresetTable noPresets;
    const auto* presets = plugin.presets != nullptr ? plugin.presets() : nullptr;
    auto description = describeForPage (stateProcessor->getParameterTree(), presets != nullptr ? *presets : noPresets,
                                        defaultPresetKeepList());
    // Points at the object the var holds, so the fields set here are part of what is returned.
    auto* properties = description.getDynamicObject();
    properties->setProperty ("name", juce::String (plugin.name));
    properties->setProperty ("displayName", plugin.displayName);
    properties->setProperty ("tag", plugin.tag);
    properties->setProperty ("testOnly", plugin.testOnly);
    properties->setProperty ("servedDir", plugin.servedDir.getFullPathName());
    properties->setProperty ("conformanceFile", plugin.conformanceFile.getFullPathName());
    return description;
}
} // namespace jx::test
