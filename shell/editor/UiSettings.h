#pragma once

#include <juce_core/juce_core.h>

namespace jx
{
/** What "ui-settings.json" holds: the page's theme choice and its custom CSS, both kept as the page
    passed them. Saving replaces the whole file. */
struct UiSettings
{
    juce::var theme;
    juce::var customCss;
};

/** Larger settings files are not ours to parse: they are ignored. */
constexpr juce::int64 maxUiSettingsBytes = 1 << 20;

/** The settings file's top-level object, or a void var when the file is missing, unreadable,
    larger than maxUiSettingsBytes, nested absurdly deep or not a JSON object. */
juce::var readUiSettingsObject (const juce::File& file);

/** Rewrites the file with `theme` and `customCss` first and any other keys of the current file
    after them (multi-line JSON, CR LF, UTF-8 without byte-order mark). The new text replaces the
    old one by a rename, so a crash never leaves half a file. Returns false, leaving the file as
    it was, when the folder is missing, the write fails or the text would exceed the size limit. */
bool writeUiSettings (const juce::File& file, const UiSettings& settings);
} // namespace jx
