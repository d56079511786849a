// The web view of a plug-in runs in a helper that loads the plug-in library. A test program is
// no library, so it acts as a standalone program instead: the helper re-runs this executable with
// "--juce-gtkwebkitfork-child", and this main hands such a run to the framework.
#include <juce_gui_extra/juce_gui_extra.h>

#include <gtest/gtest.h>

extern "C" int juce_gtkWebkitMain (int argc, const char* const* argv);

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    if (argc >= 2 && juce::String (argv[1]) == "--juce-gtkwebkitfork-child")
        return juce_gtkWebkitMain (argc, argv);

    juce::JUCEApplicationBase::createInstance = &noApplication;   // marks the program standalone
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
