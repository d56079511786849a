/*
 * Saves a plug-in's state to a file or loads one back, then prints the resulting parameter values.
 * Both actions share the argument check, the loading of the plug-in and the final table, and
 * differ only in the step between.
 */
#include "CommandLine.h"
#include "CommandSupport.h"
#include "ParameterReport.h"

namespace jx::host
{
int runState (const juce::StringArray& arguments)
{
    const auto line = CommandLine::parse (arguments, {}, {});
    const auto action = line.positional[1];
    // Assignments are accepted for save only; a load with --set is refused as a usage error.
    const bool valid = line.error.isEmpty() && line.positional.size() == 3
                    && (action == "save" || (action == "load" && line.assignments.isEmpty()));

    if (! valid)
        return fail (line.error.isNotEmpty() ? line.error
                                             : "usage: jxhost state <plugin> save <file> [--set id=value ...]\n"
                                               "       jxhost state <plugin> load <file>",
                     exitUsage);

    // No audio is processed in this command; loading just requires a rate and a block size.
    auto instance = loadForCommand (line.positional[0], 48000.0, 512);

    if (instance == nullptr)
        return exitFailure;

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (line.positional[2]);

    if (action == "save")
    {
        // Assignments go in before the save so the file contains them, and a bad one returns
        // before the file is touched.
        if (const auto problem = applyAssignments (*instance, line.assignments); problem.isNotEmpty())
            return fail (problem, exitUsage);

        if (! saveStateToFile (*instance, file))
            return fail ("cannot write the state file " + file.getFullPathName());

        print ("saved the state of " + instance->getName() + " to " + file.getFullPathName() + "\n");
    }
    else if (const auto problem = loadStateFromFile (*instance, file); problem.isNotEmpty())
    {
        return fail (problem);
    }

    print (formatParameterTable (describeParameters (*instance)));
    return exitOk;
}
} // namespace jx::host
