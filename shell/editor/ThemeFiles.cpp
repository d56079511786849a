#include "ThemeFiles.h"

namespace jx
{
std::vector<ThemeFile> listThemeFiles (const juce::File& folder)
{
    std::vector<ThemeFile> themes;

    if (! folder.isDirectory() || folder.isSymbolicLink())
        return themes;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.css",
                                                             juce::File::findFiles | juce::File::ignoreHiddenFiles))
    {
        const auto file = entry.getFile();

        if (file.isSymbolicLink() || entry.isDirectory() || entry.getFileSize() > maxThemeFileBytes
            || file.getParentDirectory() != folder || ! file.getFileName().endsWithIgnoreCase (".css"))
            continue;

        juce::FileInputStream stream (file);

        if (! stream.openedOk())
            continue;

        // The file may have grown since it was listed; never read past the limit.
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes, (ssize_t) maxThemeFileBytes + 1);

        if ((juce::int64) bytes.getSize() > maxThemeFileBytes)
            continue;

        themes.push_back ({ file.getFileNameWithoutExtension(), bytes.toString() });

        if ((int) themes.size() >= maxThemeFiles)
            break;
    }

    return themes;
}
} // namespace jx
