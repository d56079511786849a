/*
 * Answers page requests from a table of embedded files, copying the matched bytes into a resource
 * of its own.
 */
#include "WebResources.h"

namespace jx
{
juce::WebBrowserComponent::Resource makeResource (const void* data, size_t size, const juce::String& mimeType)
{
    const auto* bytes = static_cast<const std::byte*> (data);
    return { std::vector<std::byte> (bytes, bytes + size), mimeType };
}

std::optional<juce::WebBrowserComponent::Resource> findResource (const WebResourceTable& table,
                                                                 const juce::String& path)
{
    // Only the bare root is mapped; a path such as "/sub/" is compared as it stands.
    const auto wanted = path == "/" ? juce::String ("/index.html") : path;

    for (const auto& file : table)
        if (wanted == file.path)   // juce::String == is exact and case-sensitive
            return makeResource (file.data, file.size, file.mimeType);

    return std::nullopt;
}
} // namespace jx
