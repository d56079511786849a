/*
 * Reads the arguments as UTF-8, takes the first as the command word and passes the rest to its run
 * function, whose result becomes the exit code.
 */
#include "Commands.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    // With no arguments this is an empty string and the removal does nothing, so the program ends
    // at the usage text and exitUsage.
    const auto command = arguments[0];
    arguments.remove (0);

    if (command == "help" || command == "--help" || command == "-h")
    {
        std::cout << jx::host::usage();
        return jx::host::exitOk;
    }

    // Plug-ins are created and their state is read on the message thread: this one.
    const juce::ScopedJuceInitialiser_GUI framework;

    if (command == "info")   return jx::host::runInfo (arguments);
    if (command == "render") return jx::host::runRender (arguments);
    if (command == "state")  return jx::host::runState (arguments);
    if (command == "tone")   return jx::host::runTone (arguments);

    std::cerr << jx::host::usage();
    return jx::host::exitUsage;
}
