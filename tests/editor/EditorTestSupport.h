/*
 * Gives editor tests a throwaway user-data root and lets them call native functions directly, with
 * no page in between. ScratchUserData redirects the per-user folders while it lives; the free
 * helpers keep no state.
 */
#pragma once

#include "shell/editor/SharedNatives.h"
#include "shell/editor/UserFolders.h"

#include <gtest/gtest.h>

namespace jx::test
{
/** A fresh application-data root for one test; the per-user folders land inside it. */
class ScratchUserData
{
public:
    ScratchUserData()
    {
        root.getFile().createDirectory();
        setUserDataRootForTests (root.getFile());
    }

    ~ScratchUserData()
    {
        // Clears the root without restoring an earlier one, so two of these must not overlap.
        setUserDataRootForTests ({});
        root.getFile().deleteRecursively();
    }

    juce::File pluginFolder (const juce::String& word) const { return getPluginFolder (word); }

private:
    juce::TemporaryFile root { juce::String(), juce::TemporaryFile::useHiddenFile };
};

/** What one native call delivered to its completion. */
struct NativeResult
{
    int completions = 0;
    juce::var value;
};

// The completion writes to a local by reference, so a native must answer before this returns. Zero
// completions mean that no name matched or no answer came.
inline NativeResult callNative (const std::vector<NamedNative>& natives, const juce::String& name,
                                const juce::Array<juce::var>& args = {})
{
    NativeResult result;

    for (const auto& [id, function] : natives)
        if (id.toString() == name)
            function (args, [&result] (const juce::var& v) { ++result.completions; result.value = v; });

    return result;
}

inline std::vector<juce::Identifier> nativeNames (const std::vector<NamedNative>& natives)
{
    std::vector<juce::Identifier> names;

    for (const auto& native : natives)
        names.push_back (native.first);

    return names;
}

inline juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace jx::test
