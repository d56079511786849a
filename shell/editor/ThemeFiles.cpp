/*
 * Turns a folder of style sheets into name and text pairs, judging each directory entry first so
 * that only plausible files are opened.
 */
#include "ThemeFiles.h"

#include "RegularFileRead.h"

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

        // The listing's size spares opening a file that is plainly too big; the parent check keeps
        // to direct children.
        if (file.isSymbolicLink() || entry.isDirectory() || entry.getFileSize() > maxThemeFileBytes
            || file.getParentDirectory() != folder || ! file.getFileName().endsWithIgnoreCase (".css"))
            continue;

        // A FIFO or device named *.css is passed over; a file that grew past the limit too.
        const auto bytes = readRegularFile (file, maxThemeFileBytes);

        if (! bytes.has_value())
            continue;

        themes.push_back ({ file.getFileNameWithoutExtension(), bytes->toString() });

        // Only accepted files count, so skipped entries never use up the limit.
        if ((int) themes.size() >= maxThemeFiles)
            break;
    }

    return themes;
}
} // namespace jx
