#pragma once

#include "Commands.h"
#include "PluginLoader.h"

#include <iostream>

namespace jx::host
{
inline int fail (const juce::String& message, int code = exitFailure)
{
    std::cerr << "jxhost: " << message << std::endl;
    return code;
}

inline void print (const juce::String& text)
{
    std::cout << text << std::flush;
}

/** Loads the plug-in named on the command line; prints the reason and returns null on failure. */
inline std::unique_ptr<juce::AudioPluginInstance> loadForCommand (const juce::String& path, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = loadPlugin (juce::File::getCurrentWorkingDirectory().getChildFile (path),
                                sampleRate, blockSize, error);

    if (instance == nullptr)
        fail ("cannot load " + path + ": " + error);

    return instance;
}
} // namespace jx::host
