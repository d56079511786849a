/*
 * Wraps getUiState in the shared list so that it also clears the probe's key.
 */
#include "CurveNatives.h"

namespace jx::ostrel
{
std::vector<NamedNative> makeCurveNatives (const EditorContext& context, CurveTransferProbe& probe)
{
    auto natives = makeSharedNatives (context);

    for (auto& [name, function] : natives)
    {
        if (name != juce::Identifier ("getUiState"))
            continue;

        // The original function moves into shared before the wrapper replaces it. The probe is
        // captured by reference and must outlive the natives.
        function = [&probe, shared = std::move (function)] (const juce::Array<juce::var>& args,
                                                           juce::WebBrowserComponent::NativeFunctionCompletion done)
        {
            probe.forget();
            shared (args, std::move (done));
        };
    }
    return natives;
}
} // namespace jx::ostrel
