#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace jx
{
/** One file of a page, embedded in the plug-in's read-only data. */
struct WebFile
{
    const char* path;          // exact request path, e.g. "/index.html"
    const unsigned char* data;
    size_t size;
    const char* mimeType;
};

/** The files a page serves (built by jx_add_web_page). */
struct WebResourceTable
{
    const WebFile* files = nullptr;
    size_t count = 0;

    const WebFile* begin() const noexcept { return files; }
    const WebFile* end() const noexcept   { return files + count; }
};

/** A fresh resource holding a copy of the given bytes. */
juce::WebBrowserComponent::Resource makeResource (const void* data, size_t size, const juce::String& mimeType);

/** The resource provider every editor uses: an exact, case-sensitive match of the requested path
    against the table ("/" is the page itself); anything else yields no resource. */
std::optional<juce::WebBrowserComponent::Resource> findResource (const WebResourceTable& table,
                                                                 const juce::String& path);
} // namespace jx
