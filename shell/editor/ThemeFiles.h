#pragma once

#include <juce_core/juce_core.h>

namespace jx
{
/** One user theme: the file name without ".css" and the file's text. */
struct ThemeFile
{
    juce::String name;
    juce::String css;
};

constexpr juce::int64 maxThemeFileBytes = 256 * 1024;
constexpr int maxThemeFiles = 64;

/** The "*.css" files directly inside `folder`, in listing order. Only plain files count: no
    symbolic links (they could reach outside the folder), no hidden files, nothing larger than
    maxThemeFileBytes, at most maxThemeFiles entries. */
std::vector<ThemeFile> listThemeFiles (const juce::File& folder);
} // namespace jx
