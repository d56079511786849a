#include "FactoryPreset.h"

namespace jx
{
const juce::StringArray& defaultPresetKeepList()
{
    static const juce::StringArray keep { "chassis", "cal", "power", "autogain" };
    return keep;
}

namespace
{
struct PendingChange
{
    juce::RangedAudioParameter* parameter;
    float normalised;
};

// The normalised value every parameter should end up with, in the processor's parameter order.
std::vector<PendingChange> targetValues (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                                         const FactoryPreset& preset, const juce::StringArray& keep)
{
    std::vector<PendingChange> targets;

    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            targets.push_back ({ ranged, keep.contains (ranged->getParameterID()) ? ranged->getValue()
                                                                                 : ranged->getDefaultValue() });

    for (const auto& [id, plain] : preset.values)
        if (auto* parameter = tree.getParameter (id))
            for (auto& target : targets)
                if (target.parameter == parameter)
                    target.normalised = parameter->convertTo0to1 (plain);

    return targets;
}

// The tree's per-parameter record that the state block is written from.
void storeInStateTree (juce::AudioProcessorValueTreeState& tree, const juce::RangedAudioParameter& parameter, float plain)
{
    auto child = tree.state.getChildWithProperty ("id", parameter.getParameterID());

    if (child.isValid())
        child.setProperty ("value", plain, nullptr);
}
} // namespace

void applyFactoryPreset (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& tree,
                         const PresetTable& presets, int index, const juce::StringArray& keep)
{
    if (index < 0 || index >= (int) presets.size())
        return;

    auto changes = targetValues (processor, tree, presets[(size_t) index], keep);

    {
        const juce::ScopedLock lock (processor.getCallbackLock());

        for (auto& change : changes)
        {
            if (juce::approximatelyEqual (change.parameter->getValue(), change.normalised))
            {
                change.parameter = nullptr;
                continue;
            }

            // setValue does not reach the host; the plain copy the audio thread reads is
            // published here too, so the whole preset lands between two blocks.
            change.parameter->setValue (change.normalised);
            change.normalised = change.parameter->getValue();
            const auto plain = change.parameter->convertFrom0to1 (change.normalised);

            if (auto* raw = tree.getRawParameterValue (change.parameter->getParameterID()))
                raw->store (plain);
        }
    }

    for (const auto& change : changes)
    {
        if (change.parameter == nullptr)
            continue;

        auto& parameter = *change.parameter;
        parameter.beginChangeGesture();
        parameter.sendValueChangedMessageToListeners (change.normalised);
        parameter.endChangeGesture();

        // The tree already holds the new plain value, so it skips its own bookkeeping of the state
        // record; keep the saved state in step.
        storeInStateTree (tree, parameter, parameter.convertFrom0to1 (change.normalised));
    }
}
} // namespace jx
