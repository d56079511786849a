/*
 * Creates the plug-in instance for JUCE's wrapper, which takes ownership of it.
 */
#include "RackProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new jx::RackProcessor();
}
