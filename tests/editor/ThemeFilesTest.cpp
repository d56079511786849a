/*
 * Checks which files listThemeFiles accepts as themes, using real files, folders and symbolic
 * links in a scratch data area. SetUp creates the themes folder and a text file beside it, which
 * links inside the folder then point at; a test adds its own entries and compares the listed names
 * and contents.
 */
#include "EditorTestSupport.h"

#include "shell/editor/ThemeFiles.h"

#include <unistd.h>

using namespace jx;
using namespace jx::test;

namespace
{
struct ThemesFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    ScratchUserData userData;
    juce::File folder = getThemesFolder ("JXTest");
    juce::File outside = getPluginFolder ("JXTest").getChildFile ("secret.txt");

    void SetUp() override
    {
        // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (outside.replaceWithText ("secret"));
    }

    std::vector<juce::String> names() const
    {
        std::vector<juce::String> result;
        for (const auto& theme : listThemeFiles (folder))
            result.push_back (theme.name);
        // Sorted by character code, which puts capitals first: "UPPER" comes before "good".
        std::sort (result.begin(), result.end());
        return result;
    }
};
} // namespace

TEST_F (ThemesFixture, ListsOnlyPlainCssFilesDirectlyInTheFolder)
{
    folder.getChildFile ("good.css").replaceWithText (".module { --panel: #000; }");
    folder.getChildFile ("notes.txt").replaceWithText ("x");
    folder.getChildFile ("UPPER.CSS").replaceWithText ("x");
    folder.getChildFile (".hidden.css").replaceWithText ("x");
    folder.getChildFile ("dir.css").createDirectory();
    folder.getChildFile ("sub").getChildFile ("nested.css").create();
    // One character over the limit, the smallest size that must be refused.
    folder.getChildFile ("huge.css").replaceWithText (juce::String::repeatedString ("x", (int) maxThemeFileBytes + 1));
    // Both links have a .css name but lead out of the folder, one to a file and one to a
    // directory.
    ASSERT_EQ (symlink (outside.getFullPathName().toRawUTF8(), folder.getChildFile ("escape.css").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (symlink (outside.getParentDirectory().getFullPathName().toRawUTF8(),
                        folder.getChildFile ("up.css").getFullPathName().toRawUTF8()), 0);

    // "*.css" matches in any case, as the framework's wildcard does on Windows.
    EXPECT_EQ (names(), (std::vector<juce::String> { "UPPER", "good" }));
    // The listing itself puts "good" first, unlike the sorted result of names().
    EXPECT_EQ (listThemeFiles (folder).front().css, ".module { --panel: #000; }");
}

TEST_F (ThemesFixture, HostileNamesStayInsideTheFolder)
{
    // Each file holds its own name as text, so a mix-up between name and content shows in the
    // comparison below.
    for (const auto* name : { "a b.css", "quote\".css", "<script>.css", "x;y.css" })
        folder.getChildFile (name).replaceWithText (name);

    auto themes = listThemeFiles (folder);
    ASSERT_EQ (themes.size(), 4u);

    for (const auto& theme : themes)
    {
        EXPECT_EQ (theme.css, theme.name + ".css");   // each file's own text, nothing else
        EXPECT_FALSE (theme.name.containsChar ('/'));
    }
}

TEST_F (ThemesFixture, MissingOrLinkedFolderGivesNoThemes)
{
    EXPECT_TRUE (listThemeFiles (folder.getChildFile ("nope")).empty());

    const auto linked = getPluginFolder ("JXTest").getChildFile ("LinkedThemes");
    ASSERT_EQ (symlink (folder.getFullPathName().toRawUTF8(), linked.getFullPathName().toRawUTF8()), 0);
    // The linked folder does hold a valid theme, so an empty result can only come from refusing
    // the link.
    folder.getChildFile ("good.css").replaceWithText ("x");
    EXPECT_TRUE (listThemeFiles (linked).empty());
}

TEST_F (ThemesFixture, ListingIsBounded)
{
    for (int i = 0; i < maxThemeFiles + 10; ++i)
        folder.getChildFile ("t" + juce::String (i) + ".css").replaceWithText ("x");

    EXPECT_EQ ((int) listThemeFiles (folder).size(), maxThemeFiles);
}
