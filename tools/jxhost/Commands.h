#pragma once

#include <juce_core/juce_core.h>

namespace jx::host
{
/** Exit codes of the jxhost command. */
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2
};

juce::String usage();

/** Each takes the arguments after its command word; they print to stdout and report errors on
    stderr. Run them on the message thread. */
int runInfo (const juce::StringArray& arguments);
int runRender (const juce::StringArray& arguments);
int runState (const juce::StringArray& arguments);
int runTone (const juce::StringArray& arguments);
} // namespace jx::host
